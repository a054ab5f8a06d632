// Two small hooks the page's components share: the latest value of a prop or input for callbacks and
// effects that outlive the render, and whether a component is still mounted when its await comes back.
import { useEffect, useRef, type RefObject } from "react";

/** A ref that holds the value of the latest render, so a long-lived callback reads the current one. */
export function useLatest<T>(value: T): RefObject<T> {
  const latest = useRef(value);
  latest.current = value;
  return latest;
}

/** True while the component is mounted; set again when strict mode runs its effects a second time. */
export function useMountedRef(): RefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
