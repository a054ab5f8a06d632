// Waiting for the window to draw, so work that runs while the reader uses the page leaves room for its frames.

/**
 * Settles once the page has drawn a frame, so a change just shown is painted before the next long
 * piece of work. A hidden page draws no frames: it does not wait, nor for long if it is hidden meanwhile.
 */
export function afterNextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden") return Promise.resolve();
  return new Promise((resolve) => {
    const hiddenPageWait = setTimeout(resolve, 1000);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(hiddenPageWait);
        resolve();
      }, 0),
    );
  });
}
