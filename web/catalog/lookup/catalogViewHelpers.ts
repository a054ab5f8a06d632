// Small helpers the catalogue views share: the text a failed action shows, and whether a view is still
// mounted when its server call comes back.
import { useEffect, useRef } from "react";

/** The failure's own message when it has one, else the action's fallback. */
/** True while the component is mounted; set again when strict mode runs its effects a second time. */
export function useMountedRef() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
