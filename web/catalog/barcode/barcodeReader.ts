// Reading ISBN barcodes from the camera: the platform's barcode detector where there is one, else the
// on-demand decoder, one active flag guarding both, and a stop that releases the camera at once.
import { isBookIsbn, normalizeIsbn } from "../../data/records/isbn";

export const cameraConstraints: MediaStreamConstraints = {
  audio: false,
  video: { facingMode: { ideal: "environment" }, width: { ideal: 1280 }, height: { ideal: 720 } },
};

export const platformBarcodeFormats = ["ean_13", "ean_8", "upc_a", "upc_e", "code_128"];
export const detectionPauseMs = 220;
export const decoderPauseMs = 180;

export const scannerTexts = {
  starting: "Starting camera…",
  noCameraCapture: "Camera access is not available here. Enter the ISBN below instead.",
  startingDecoder: "Starting camera scanner…",
  pointing: "Point the camera at the ISBN barcode on the back of the book.",
  permissionDenied: "Camera permission was denied. You can enter an ISBN manually below.",
  startFailed: "Leafmark could not start barcode scanning in this browser. You can enter an ISBN manually below.",
  notIsbn: (code: string) => `Barcode ${code} is not an ISBN-10/ISBN-13 book code. Keep scanning.`,
  found: (isbn: string) => `ISBN ${isbn} found.`,
};

/** The platform detector as far as it is used here (not in every browser, so not in the DOM types). */
export interface PlatformBarcodeDetector {
  detect(source: HTMLVideoElement): Promise<Array<{ rawValue: string }>>;
}
export type PlatformBarcodeDetectorType = new (options: { formats: string[] }) => PlatformBarcodeDetector;

export interface DecoderControls {
  stop(): void;
}

/** Starts continuous decoding from the camera into the video; each decoded text goes to `onText`. */
export type StartDecoder = (constraints: MediaStreamConstraints, video: HTMLVideoElement, onText: (text: string) => void) => Promise<DecoderControls>;

/** The fallback decoder, fetched as its own script only when the platform has no detector. */
export async function loadZxingDecoder(): Promise<StartDecoder> {
  const { BrowserMultiFormatReader } = await import("@zxing/browser");
  const reader = new BrowserMultiFormatReader(undefined, { delayBetweenScanAttempts: decoderPauseMs });
  return (constraints, video, onText) =>
    reader.decodeFromConstraints(constraints, video, (result) => {
      if (result) onText(result.getText());
    });
}

/** What the reading needs from the browser; tests hand in a fake camera. */
export interface ScannerPlatform {
  mediaDevices?: Pick<MediaDevices, "getUserMedia">;
  BarcodeDetector?: PlatformBarcodeDetectorType;
  loadDecoder: () => Promise<StartDecoder>;
}

export function browserScannerPlatform(): ScannerPlatform {
  const mediaDevices = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
  const BarcodeDetector = (globalThis as { BarcodeDetector?: PlatformBarcodeDetectorType }).BarcodeDetector;
  return { mediaDevices, BarcodeDetector, loadDecoder: loadZxingDecoder };
}

export interface BarcodeReadingEvents {
  onStatus: (text: string) => void;
  /** The camera runs and reading has begun. */
  onReady: () => void;
  /** No camera can be used; only manual entry remains. */
  onUnavailable: () => void;
  /** One valid, normalised ISBN, handed over once. */
  onIsbn: (isbn: string) => void;
}

export interface BarcodeReading {
  /** Ends everything the reading started and releases the camera. */
  stop(): void;
}

const isNamed = (failure: unknown, name: string) => typeof failure === "object" && failure !== null && (failure as { name?: unknown }).name === name;

function stopTracks(stream: MediaStream | null | undefined): void {
  stream?.getTracks().forEach((track) => track.stop());
}

/** The stream shown in the video (the decoder attaches its own), when there is one. */
function attachedStream(video: HTMLVideoElement): MediaStream | undefined {
  const source = video.srcObject as Partial<MediaStream> | null;
  return source && typeof source.getTracks === "function" ? (source as MediaStream) : undefined;
}

/** Starts reading codes into `video`; the returned handle stops it. */
export function startBarcodeReading(video: HTMLVideoElement, events: BarcodeReadingEvents, platform: ScannerPlatform): BarcodeReading {
  let active = true;
  let stream: MediaStream | undefined;
  let decoder: DecoderControls | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const release = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    decoder?.stop();
    decoder = undefined;
    stopTracks(stream);
    stopTracks(attachedStream(video));
    stream = undefined;
  };

  /** True when the code was a book ISBN and reading ended. */
  const handleCode = (raw: string): boolean => {
    if (!active) return true;
    const code = normalizeIsbn(raw);
    if (isBookIsbn(code)) {
      active = false;
      decoder?.stop();
      decoder = undefined;
      events.onStatus(scannerTexts.found(code));
      events.onIsbn(code);
      return true;
    }
    if (code !== "") events.onStatus(scannerTexts.notIsbn(code));
    return false;
  };

  const detectLoop = async (detector: PlatformBarcodeDetector) => {
    if (!active) return;
    try {
      const codes = await detector.detect(video);
      for (const code of codes) if (handleCode(code.rawValue)) break;
    } catch {
      // One failed detection does not end reading.
    }
    if (active) timer = setTimeout(() => void detectLoop(detector), detectionPauseMs);
  };

  const withDetector = async (Detector: PlatformBarcodeDetectorType, mediaDevices: Pick<MediaDevices, "getUserMedia">) => {
    const camera = await mediaDevices.getUserMedia(cameraConstraints);
    if (!active) {
      stopTracks(camera);
      return;
    }
    stream = camera;
    video.srcObject = camera;
    // The video also plays by itself (muted, inline); a refused play call leaves that to the element.
    await Promise.resolve(video.play()).catch(() => undefined);
    if (!active) return;
    events.onReady();
    events.onStatus(scannerTexts.pointing);
    const detector = new Detector({ formats: platformBarcodeFormats });
    void detectLoop(detector);
  };

  const withDecoder = async () => {
    events.onStatus(scannerTexts.startingDecoder);
    const startDecoder = await platform.loadDecoder();
    if (!active) return;
    const controls = await startDecoder(cameraConstraints, video, (text) => {
      if (active) handleCode(text);
    });
    if (!active) {
      controls.stop();
      stopTracks(attachedStream(video));
      return;
    }
    decoder = controls;
    events.onReady();
    events.onStatus(scannerTexts.pointing);
  };

  const start = async () => {
    const mediaDevices = platform.mediaDevices;
    if (!mediaDevices || typeof mediaDevices.getUserMedia !== "function") {
      events.onUnavailable();
      events.onStatus(scannerTexts.noCameraCapture);
      return;
    }
    try {
      if (platform.BarcodeDetector) await withDetector(platform.BarcodeDetector, mediaDevices);
      else await withDecoder();
    } catch (failure) {
      if (!active) return;
      active = false;
      release();
      events.onUnavailable();
      events.onStatus(isNamed(failure, "NotAllowedError") ? scannerTexts.permissionDenied : scannerTexts.startFailed);
    }
  };

  events.onStatus(scannerTexts.starting);
  void start();
  return {
    stop() {
      active = false;
      release();
    },
  };
}
