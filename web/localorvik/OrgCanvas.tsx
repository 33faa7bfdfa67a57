// The organisation canvas, with dots flying along the edges of busy nodes:
// redrawn on every animation frame while any node is busy or a dot flies,
// and otherwise only when the tree, a status or the size changes.
import { useEffect, useRef } from "react";
import { startFrameLoop, type FrameLoop } from "../lib/render/frameLoop";
import { statusColor, type NodeStatus } from "./labels";
import { placeNodes, radiusOf, type Placed } from "./orgLayout";
import { isBusy, ORVIK_NODE, type TreeNode } from "./planView";

interface Dot {
  from: Placed;
  to: Placed;
  progress: number;
  speed: number;
  color: string;
}

export interface OrgCanvasProps {
  nodes: readonly TreeNode[];
  statuses: Readonly<Record<string, NodeStatus>>;
}

const IDLE = "#30363d";
const LABEL_FONT = '11px "Microsoft YaHei", sans-serif';

function drawNode(g: CanvasRenderingContext2D, p: Placed, status: NodeStatus | undefined) {
  const r = radiusOf(p.level);
  const color = statusColor(status) ?? IDLE;
  if (isBusy(status)) {
    const glow = g.createRadialGradient(p.x, p.y, 0.5 * r, p.x, p.y, 3 * r);
    glow.addColorStop(0, `${color}88`);
    glow.addColorStop(1, `${color}00`);
    g.fillStyle = glow;
    g.beginPath();
    g.arc(p.x, p.y, 3 * r, 0, Math.PI * 2);
    g.fill();
  }
  g.fillStyle = color;
  g.beginPath();
  g.arc(p.x, p.y, r, 0, Math.PI * 2);
  g.fill();
  g.fillStyle = "rgba(255,255,255,.45)";
  g.beginPath();
  g.arc(p.x - 0.3 * r, p.y - 0.3 * r, 0.35 * r, 0, Math.PI * 2);
  g.fill();
  g.fillStyle = "#c9d4e0";
  g.font = LABEL_FONT;
  g.textAlign = "center";
  g.textBaseline = "alphabetic";
  g.fillText(Array.from(p.title).slice(0, 8).join(""), p.x, p.y + r + 13);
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
    const g = canvas.getContext("2d");
    let dots: Dot[] = [];
    let moving = false;
    const draw = () => {
      paint();
      running.current?.setDemand(moving ? "animating" : "still");
    };
    const paint = () => {
      moving = false;
      if (!g) return;
      g.clearRect(0, 0, canvas.width, canvas.height);
      const { nodes: tree, statuses: status } = latest.current;
      if (tree.length === 0) {
        dots = [];
        return;
      }
      const placed = placeNodes(tree, canvas.width, canvas.height);
      const byId = new Map(placed.map((p) => [p.id, p]));
      g.strokeStyle = "#263041";
      g.lineWidth = 1.2;
      for (const n of tree) {
        const from = n.parent === undefined ? undefined : byId.get(n.parent);
        const to = byId.get(n.node_id);
        if (!from || !to) continue;
        g.beginPath();
        g.moveTo(from.x, from.y);
        g.lineTo(to.x, to.y);
        g.stroke();
        const s = status[n.node_id];
        if (s !== undefined && s !== "idle" && Math.random() < 0.3) {
          dots.push({ from, to, progress: 0, speed: 0.008 + Math.random() * 0.008, color: statusColor(s) ?? "#58a6ff" });
        }
      }
      moving = tree.some((n) => status[n.node_id] !== undefined && status[n.node_id] !== "idle");
      for (const p of placed) drawNode(g, p, status[p.id]);
      dots = dots.filter((d) => {
        d.progress += d.speed;
        if (d.progress >= 1) return false;
        g.globalAlpha = Math.sin(d.progress * Math.PI);
        g.fillStyle = d.color;
        g.beginPath();
        g.arc(d.from.x + (d.to.x - d.from.x) * d.progress, d.from.y + (d.to.y - d.from.y) * d.progress, 2.5, 0, Math.PI * 2);
        g.fill();
        g.globalAlpha = 1;
        return true;
      });
      moving ||= dots.length > 0;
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
