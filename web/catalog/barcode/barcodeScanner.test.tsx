// @vitest-environment jsdom
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { BarcodeScanner } from "./barcodeScanner";
import {
  cameraConstraints,
  platformBarcodeFormats,
  scannerTexts,
  type DecoderControls,
  type PlatformBarcodeDetector,
  type ScannerPlatform,
  type StartDecoder,
} from "./barcodeReader";

afterEach(cleanup);
beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
});

/** The camera, outside the system: a stream whose tracks record being stopped. */
function fakeCamera(failure?: unknown) {
  const tracks = [{ stop: vi.fn() }, { stop: vi.fn() }];
  const stream = { getTracks: () => tracks } as unknown as MediaStream;
  const getUserMedia = vi.fn(async (_constraints?: MediaStreamConstraints) => {
    if (failure) throw failure;
    return stream;
  });
  return { tracks, stream, mediaDevices: { getUserMedia }, released: () => tracks.every((track) => track.stop.mock.calls.length > 0) };
}

/** A platform detector that returns one queued batch of codes per detection. */
function fakeDetector(batches: string[][]) {
  const created: Array<{ formats: string[] }> = [];
  const detect = vi.fn(async () => (batches.shift() ?? []).map((rawValue) => ({ rawValue })));
  class Detector implements PlatformBarcodeDetector {
    constructor(options: { formats: string[] }) {
      created.push(options);
    }
    detect = detect;
  }
  return { Detector, created, detect };
}

const noDecoder = async (): Promise<StartDecoder> => {
  throw new Error("the decoder is not expected here");
};

function renderScanner(platform: ScannerPlatform) {
  const onDetected = vi.fn();
  const onClose = vi.fn();
  const view = render(
    <StrictMode>
      <BarcodeScanner onDetected={onDetected} onClose={onClose} platform={platform} />
    </StrictMode>,
  );
  const viewport = () => view.container.querySelector(".scanner-viewport") as HTMLElement;
  return { ...view, onDetected, onClose, viewport };
}

const status = () => screen.getByRole("status").textContent;

describe("with the platform detector", () => {
  test("the camera starts once under strict mode, a non-ISBN code is reported and the first ISBN is handed over once", async () => {
    const camera = fakeCamera();
    const detector = fakeDetector([[" "], ["036000291452"], ["978-0441478125", "9780061054884"]]);
    const { onDetected, viewport } = renderScanner({ mediaDevices: camera.mediaDevices, BarcodeDetector: detector.Detector, loadDecoder: noDecoder });
    expect(status()).toBe(scannerTexts.starting);
    expect(screen.getByText("Opening camera…")).toBeTruthy();

    await waitFor(() => expect(viewport().classList.contains("ready")).toBe(true));
    expect(camera.mediaDevices.getUserMedia).toHaveBeenCalledTimes(1);
    expect(camera.mediaDevices.getUserMedia).toHaveBeenCalledWith(cameraConstraints);
    expect(detector.created).toEqual([{ formats: platformBarcodeFormats }]);

    await waitFor(() => expect(status()).toBe("Barcode 036000291452 is not an ISBN-10/ISBN-13 book code. Keep scanning."));
    await waitFor(() => expect(onDetected).toHaveBeenCalledWith("9780441478125"));
    expect(status()).toBe("ISBN 9780441478125 found.");
    const detections = detector.detect.mock.calls.length;
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(detector.detect.mock.calls.length).toBe(detections);
    expect(onDetected).toHaveBeenCalledTimes(1);
  });

  test("closing while the camera runs stops every track and every further detection", async () => {
    const camera = fakeCamera();
    const detector = fakeDetector([]);
    const { unmount, viewport } = renderScanner({ mediaDevices: camera.mediaDevices, BarcodeDetector: detector.Detector, loadDecoder: noDecoder });
    await waitFor(() => expect(viewport().classList.contains("ready")).toBe(true));
    await waitFor(() => expect(detector.detect).toHaveBeenCalled());
    unmount();
    expect(camera.released()).toBe(true);
    const detections = detector.detect.mock.calls.length;
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(detector.detect.mock.calls.length).toBe(detections);
  });

  test("a camera that arrives after the dialog closed is released at once", async () => {
    const camera = fakeCamera();
    let grant: (stream: MediaStream) => void = () => undefined;
    camera.mediaDevices.getUserMedia.mockImplementation(() => new Promise<MediaStream>((resolve) => (grant = resolve)));
    const { unmount } = renderScanner({ mediaDevices: camera.mediaDevices, BarcodeDetector: fakeDetector([]).Detector, loadDecoder: noDecoder });
    await waitFor(() => expect(camera.mediaDevices.getUserMedia).toHaveBeenCalledTimes(1));
    unmount();
    grant(camera.stream);
    await waitFor(() => expect(camera.released()).toBe(true));
  });
});

describe("failures leave manual entry", () => {
  test.each<[string, ScannerPlatform, string]>([
    ["no camera capture", { loadDecoder: noDecoder }, scannerTexts.noCameraCapture],
    [
      "a refused permission",
      {
        mediaDevices: fakeCamera(new DOMException("denied", "NotAllowedError")).mediaDevices,
        BarcodeDetector: fakeDetector([]).Detector,
        loadDecoder: noDecoder,
      },
      scannerTexts.permissionDenied,
    ],
    [
      "no camera at all",
      { mediaDevices: fakeCamera(new DOMException("none", "NotFoundError")).mediaDevices, BarcodeDetector: fakeDetector([]).Detector, loadDecoder: noDecoder },
      scannerTexts.startFailed,
    ],
    [
      "a decoder that cannot be loaded",
      { mediaDevices: fakeCamera().mediaDevices, loadDecoder: async () => Promise.reject(new Error("chunk failed")) },
      scannerTexts.startFailed,
    ],
  ])("%s", async (_case, platform, text) => {
    const { onDetected } = renderScanner(platform);
    await waitFor(() => expect(status()).toBe(text));
    expect(screen.getByText("Camera scanner unavailable")).toBeTruthy();

    const input = screen.getByLabelText("ISBN");
    const useIsbn = screen.getByRole("button", { name: "Use ISBN" }) as HTMLButtonElement;
    fireEvent.change(input, { target: { value: "0-441-01359-8" } });
    expect(useIsbn.disabled).toBe(true);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onDetected).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: "0 8044 2957 x" } });
    expect(useIsbn.disabled).toBe(false);
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.click(useIsbn);
    expect(onDetected.mock.calls).toEqual([["080442957X"], ["080442957X"]]);
  });
});

describe("with the fallback decoder", () => {
  test("it is loaded when the platform has no detector, reads codes and is stopped on close", async () => {
    const camera = fakeCamera();
    const controls: DecoderControls = { stop: vi.fn() };
    let deliver: (text: string) => void = () => undefined;
    const startDecoder = vi.fn<StartDecoder>(async (constraints, video, onText) => {
      video.srcObject = await camera.mediaDevices.getUserMedia(constraints);
      deliver = onText;
      return controls;
    });
    const loadDecoder = vi.fn(async () => startDecoder);
    const { onDetected, viewport, unmount } = renderScanner({ mediaDevices: camera.mediaDevices, loadDecoder });
    await waitFor(() => expect(viewport().classList.contains("ready")).toBe(true));
    expect(loadDecoder).toHaveBeenCalledTimes(1);
    expect(startDecoder.mock.calls[0][0]).toBe(cameraConstraints);
    expect(status()).toBe(scannerTexts.pointing);

    act(() => deliver("96385074"));
    await waitFor(() => expect(status()).toBe("Barcode 96385074 is not an ISBN-10/ISBN-13 book code. Keep scanning."));
    act(() => {
      deliver("9780441478125");
      deliver("9780061054884");
    });
    await waitFor(() => expect(onDetected.mock.calls).toEqual([["9780441478125"]]));
    expect(controls.stop).toHaveBeenCalled();

    unmount();
    expect(camera.released()).toBe(true);
  });
});

test("a press on the backdrop itself or on Close closes the dialog", () => {
  const { onClose, container } = renderScanner({ loadDecoder: noDecoder });
  fireEvent.mouseDown(screen.getByRole("dialog"));
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.mouseDown(container.querySelector(".modal-backdrop") as HTMLElement);
  fireEvent.click(screen.getByRole("button", { name: "Close" }));
  expect(onClose).toHaveBeenCalledTimes(2);
});
