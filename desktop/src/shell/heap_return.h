#pragma once
// What the main loop freed goes back to the system a while after it worked.
// glibc keeps a freed block's pages while a live block lies above it in the
// heap, so the console's heap grew with each burst (a call, a reload, a run)
// to the largest it had ever been, though what it held in use stayed small.
#include <glib.h>

#include <chrono>

namespace orvik::shell {

class HeapReturn {
 public:
  HeapReturn(GMainContext* context, std::chrono::seconds after);
  ~HeapReturn();
  HeapReturn(const HeapReturn&) = delete;
  HeapReturn& operator=(const HeapReturn&) = delete;

  // Main thread, after work: the free pages go back `after` from now, once
  // for all the work until then.
  void after_work();

 private:
  static gboolean on_due(gpointer self);

  GMainContext* context_;
  std::chrono::seconds after_;
  GSource* due_ = nullptr;
};

}  // namespace orvik::shell
