// Offers a text file to the user as a download through a temporary object address.
export interface DownloadFile {
  name: string;
  text: string;
  type: string;
}

/** How long the object address stays valid: the desktop host fetches it after the click, not during it. */
export const objectAddressLifetimeMs = 60_000;

export interface DownloadEnvironment {
  document: Document;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(address: string): void;
  schedule(task: () => void, delayMs: number): void;
}

const browserEnvironment = (): DownloadEnvironment => ({
  document,
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (address) => URL.revokeObjectURL(address),
  schedule: (task, delayMs) => void setTimeout(task, delayMs),
});

/** Follows a link that is never shown to an object address on the text; the address is released later. */
export function offerDownload(file: DownloadFile, environment: DownloadEnvironment = browserEnvironment()): void {
  const address = environment.createObjectURL(new Blob([file.text], { type: file.type }));
  const link = environment.document.createElement("a");
  link.href = address;
  link.download = file.name;
  link.style.display = "none";
  environment.document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    environment.schedule(() => environment.revokeObjectURL(address), objectAddressLifetimeMs);
  }
}

export type SaveFile = (file: DownloadFile) => void;
