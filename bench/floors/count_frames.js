// Counts the frames WebGL draws into window.__glFrames, for the drawing
// benchmarks to read on a page and on its floor alike: a frame begins with a
// clear of its canvas; passes of one frame clear again within the same task.
window.__glFrames = 0;
{
  let counted = false;
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const clear = proto.clear;
    proto.clear = function (mask) {
      if (!counted) {
        counted = true;
        window.__glFrames++;
        queueMicrotask(() => (counted = false));
      }
      return clear.call(this, mask);
    };
  }
}
