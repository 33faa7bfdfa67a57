// A React root in a fresh container for each test, unmounted after it.

import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface TestRoot {
  container: HTMLDivElement;
  render(element: ReactElement): void;
}

export function withTestRoot(): TestRoot {
  let root: Root;
  const handle = { container: document.createElement("div") } as TestRoot;
  beforeEach(() => {
    handle.container = document.createElement("div");
    document.body.appendChild(handle.container);
    root = createRoot(handle.container);
  });
  afterEach(() => {
    act(() => root.unmount());
    document.body.innerHTML = "";
  });
  handle.render = (element) => act(() => root.render(element));
  return handle;
}
