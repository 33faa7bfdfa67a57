// Whether the tab is still on screen: an answer that comes after it closed
// changes nothing.
import { useEffect, useRef, type RefObject } from "react";

export function useOpen(): RefObject<boolean> {
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);
  return open;
}
