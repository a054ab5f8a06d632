// The "Scan ISBN barcode" dialog: the camera viewport with its status line, and an ISBN typed by hand.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Camera, CameraOff, Keyboard, ScanLine } from "lucide-react";
import { isBookIsbn, normalizeIsbn } from "../../data/records/isbn";
import { browserScannerPlatform, scannerTexts, startBarcodeReading, type ScannerPlatform } from "./barcodeReader";
import { Dialog } from "../../public/ui/dialog";
import { useLatest } from "../../public/ui/hooks";

export interface BarcodeScannerProps {
  /** Receives one normalised, valid ISBN. */
  onDetected: (isbn: string) => void;
  onClose: () => void;
  /** The camera and decoder to use; the browser's own unless a test hands in a fake. */
  platform?: ScannerPlatform;
}

type CameraState = "opening" | "ready" | "unavailable";

export function BarcodeScanner({ onDetected, onClose, platform }: BarcodeScannerProps): ReactNode {
  const headingId = useId();
  const video = useRef<HTMLVideoElement>(null);
  const [camera, setCamera] = useState<CameraState>("opening");
  const [status, setStatus] = useState(scannerTexts.starting);
  const [typed, setTyped] = useState("");
  const onDetectedRef = useLatest(onDetected);
  const platformRef = useRef(platform);

  useEffect(() => {
    let reading: ReturnType<typeof startBarcodeReading> | undefined;
    // Strict mode runs an effect, its cleanup and the effect again in one go: starting on the next
    // task lets the cleanup cancel the first run, so the camera is opened once.
    const timer = setTimeout(() => {
      if (!video.current) return;
      reading = startBarcodeReading(
        video.current,
        {
          onStatus: setStatus,
          onReady: () => setCamera("ready"),
          onUnavailable: () => setCamera("unavailable"),
          onIsbn: (isbn) => onDetectedRef.current(isbn),
        },
        platformRef.current ?? browserScannerPlatform(),
      );
    }, 0);
    return () => {
      clearTimeout(timer);
      reading?.stop();
    };
  }, [onDetectedRef]);

  const manualIsbn = normalizeIsbn(typed);
  const manualValid = isBookIsbn(manualIsbn);
  const handOverTyped = () => {
    if (manualValid) onDetected(manualIsbn);
  };

  return (
    <Dialog
      className="scanner-modal"
      backdropClassName="scanner-backdrop"
      labelledBy={headingId}
      eyebrow="Add book"
      title="Scan ISBN barcode"
      onDismiss={onClose}
    >
      <div className={camera === "ready" ? "scanner-viewport ready" : "scanner-viewport"}>
        <video ref={video} playsInline muted autoPlay />
        <div className="scanner-guide" aria-hidden="true" />
        <ScanLine className="scan-line" aria-hidden="true" />
        <div className="scanner-placeholder">
          {camera === "unavailable" ? <CameraOff aria-hidden="true" /> : <Camera aria-hidden="true" />}
          <span>{camera === "unavailable" ? "Camera scanner unavailable" : "Opening camera…"}</span>
        </div>
      </div>
      <p className="scanner-status" role="status">
        {status}
      </p>
      <div className="manual-isbn">
        <div className="manual-isbn-heading">
          <Keyboard aria-hidden="true" />
          <div>
            <strong>Enter ISBN instead</strong>
            <small>Useful if the browser does not support barcode detection or the label is damaged.</small>
          </div>
        </div>
        <div className="manual-isbn-row">
          <input
            type="text"
            inputMode="numeric"
            aria-label="ISBN"
            placeholder="978…"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter") return;
              event.preventDefault();
              handOverTyped();
            }}
          />
          <button type="button" className="button primary" disabled={!manualValid} onClick={handOverTyped}>
            Use ISBN
          </button>
        </div>
      </div>
    </Dialog>
  );
}
