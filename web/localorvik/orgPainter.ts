// The organisation drawn onto a canvas: an edge from each node to its parent,
// the nodes coloured by status (busy ones glowing), and dots that leave busy
// nodes' edges and fly along them.
import { statusColor, type NodeStatus } from "./labels";
import { placeNodes, radiusOf, type Placed } from "./orgLayout";
import { isBusy, type TreeNode } from "./planView";

interface Dot {
  from: Placed;
  to: Placed;
  progress: number;
  speed: number;
  color: string;
}

type Statuses = Readonly<Record<string, NodeStatus>>;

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

/** Each node's edge to its parent; a busy node's edge sends a dot now and then. */
function drawEdges(g: CanvasRenderingContext2D, tree: readonly TreeNode[], byId: ReadonlyMap<string, Placed>, status: Statuses, dots: Dot[]) {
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
}

/** Moves every dot one step along its edge and draws it; the dots still in flight. */
function flyDots(g: CanvasRenderingContext2D, dots: Dot[]): Dot[] {
  return dots.filter((d) => {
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
}

/** A painter of one canvas, which keeps the dots in flight from frame to frame; a paint says whether anything still moves. */
export function orgPainter(canvas: HTMLCanvasElement) {
  const g = canvas.getContext("2d");
  let dots: Dot[] = [];
  return (tree: readonly TreeNode[], status: Statuses): boolean => {
    if (!g) return false;
    g.clearRect(0, 0, canvas.width, canvas.height);
    if (tree.length === 0) {
      dots = [];
      return false;
    }
    const placed = placeNodes(tree, canvas.width, canvas.height);
    drawEdges(g, tree, new Map(placed.map((p) => [p.id, p])), status, dots);
    const busy = tree.some((n) => status[n.node_id] !== undefined && status[n.node_id] !== "idle");
    for (const p of placed) drawNode(g, p, status[p.id]);
    dots = flyDots(g, dots);
    return busy || dots.length > 0;
  };
}
