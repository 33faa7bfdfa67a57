// The organisation canvas, with dots flying along the edges of busy nodes:
// redrawn on every animation frame while any node is busy or a dot flies,
// and otherwise only when the tree, a status or the size changes.
import { useEffect, useRef } from "react";
import { startFrameLoop, type FrameLoop } from "../lib/render/frameLoop";
import type { NodeStatus } from "./labels";
import { orgPainter } from "./orgPainter";
import { isBusy, ORVIK_NODE, type TreeNode } from "./planView";

export interface OrgCanvasProps {
  nodes: readonly TreeNode[];
  statuses: Readonly<Record<string, NodeStatus>>;
}

export function OrgCanvas({ nodes, statuses }: OrgCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // the frame loop reads the latest props without restarting
  const latest = useRef({ nodes, statuses });
  latest.current = { nodes, statuses };
  const running = useRef<FrameLoop | undefined>(undefined);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return undefined;
    // drawn at the size it is shown at: the stage changes size with the window and
    // with the panels around it (the capability panel opening below)
    const fit = () => {
      const parent = canvas.parentElement;
      if (!parent) return;
      if (canvas.width !== parent.clientWidth) canvas.width = parent.clientWidth;
      if (canvas.height !== parent.clientHeight) canvas.height = parent.clientHeight;
      running.current?.request();
    };
    fit();
    const resized = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(fit);
    if (canvas.parentElement) resized?.observe(canvas.parentElement);
    const paint = orgPainter(canvas);
    const draw = () => {
      const moving = paint(latest.current.nodes, latest.current.statuses);
      running.current?.setDemand(moving ? "animating" : "still");
    };
    const loop = startFrameLoop(draw);
    running.current = loop;
    return () => {
      running.current = undefined;
      loop.stop();
      resized?.disconnect();
    };
  }, []);

  useEffect(() => {
    running.current?.request();
  }, [nodes, statuses]);

  // how many nodes glow, for whoever checks the drawing (an empty tree draws none)
  const glowing = nodes.length === 0 ? 0 : nodes.filter((n) => isBusy(statuses[n.node_id])).length + (isBusy(statuses[ORVIK_NODE]) ? 1 : 0);
  return <canvas ref={canvasRef} data-testid="lorv-canvas" data-layer="backdrop" data-glowing={glowing} />;
}
