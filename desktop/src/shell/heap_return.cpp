/*
 * Trims the heap on the main loop a set delay after work, with at most one timeout pending; the
 * destructor cancels it.
 */
#include "shell/heap_return.h"

#include <malloc.h>

namespace orvik::shell {

HeapReturn::HeapReturn(GMainContext* context, std::chrono::seconds after) : context_(context), after_(after) {}

HeapReturn::~HeapReturn() {
  if (due_ == nullptr) return;
  g_source_destroy(due_);
  g_source_unref(due_);
}

void HeapReturn::after_work() {
  // A pending timeout is not pushed back: with 10 seconds, work at 0 and 7 gives one trim at about
  // 10.
  if (due_ != nullptr) return;
  due_ = g_timeout_source_new_seconds(static_cast<guint>(after_.count()));
  g_source_set_callback(due_, &HeapReturn::on_due, this, nullptr);
  g_source_attach(due_, context_);
}

gboolean HeapReturn::on_due(gpointer self) {
  auto* heap = static_cast<HeapReturn*>(self);
  g_source_unref(heap->due_);
  heap->due_ = nullptr;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace orvik::shell
