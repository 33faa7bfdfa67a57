/*
 * Gives a web view an input method whose client window is the top-level window.
 * use_window_input_method() creates the context object, ties it to the view's realize and
 * unrealize signals and hands it to WebKit. From then on WebKit's calls about keys, focus, caret
 * and surrounding text pass through the class's function table to the GTK context, and that
 * context's signals are emitted again as WebKit's signals on the same object. Text being composed
 * is not stored here but fetched from GTK on request.
 */
#include "shell/view_input_method.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvik::shell {

namespace {

// WebKit's input method interface over GTK's multicontext, whose client
// window is the top-level window's (already an X window of its own).
struct OrvikWindowInputMethod {
  // Must stay the first member: GObject's casts between this type and its parent rely on both
  // sharing one address.
  WebKitInputMethodContext parent;
  // Owned: created in init, released and set to null in dispose.
  GtkIMContext* im;
  GtkWidget* view;  // weak
  // The text around the caret as WebKit last told it, for an input method
  // that asks.
  char* surrounding;
  // Both are in bytes, as GTK expects, and the cursor is kept within the length.
  int surrounding_length;
  int surrounding_cursor;
};

struct OrvikWindowInputMethodClass {
  WebKitInputMethodContextClass parent_class;
};

// Declares the type function and the parent class pointer that dispose and finalize chain to, and
// expects the init and class_init functions of this prefix below.
G_DEFINE_TYPE(OrvikWindowInputMethod, orvik_window_input_method, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

OrvikWindowInputMethod* self_of(WebKitInputMethodContext* context) {
  return reinterpret_cast<OrvikWindowInputMethod*>(context);
}

// GTK returns the topmost ancestor even when it is no window, for instance for a view not yet
// placed in one, hence the second test. Null means there is no window to use.
GtkWidget* window_of(GtkWidget* view) {
  GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(view) : nullptr;
  return top != nullptr && gtk_widget_is_toplevel(top) ? top : nullptr;
}

// The parameter order is that of the "realize" signal, with the user data last. An unrealized
// window has no GdkWindow yet, so the client window is then null.
void take_window(GtkWidget* view, OrvikWindowInputMethod* self) {
  GtkWidget* top = window_of(view);
  gtk_im_context_set_client_window(
      self->im, top != nullptr && gtk_widget_get_realized(top) ? gtk_widget_get_window(top) : nullptr);
}

// Keeps the GTK context from holding on to a window once the view is unrealized.
void drop_window(GtkWidget*, OrvikWindowInputMethod* self) { gtk_im_context_set_client_window(self->im, nullptr); }

GtkInputPurpose gtk_purpose(WebKitInputPurpose purpose) {
  switch (purpose) {
    case WEBKIT_INPUT_PURPOSE_DIGITS: return GTK_INPUT_PURPOSE_DIGITS;
    case WEBKIT_INPUT_PURPOSE_NUMBER: return GTK_INPUT_PURPOSE_NUMBER;
    case WEBKIT_INPUT_PURPOSE_PHONE: return GTK_INPUT_PURPOSE_PHONE;
    case WEBKIT_INPUT_PURPOSE_URL: return GTK_INPUT_PURPOSE_URL;
    case WEBKIT_INPUT_PURPOSE_EMAIL: return GTK_INPUT_PURPOSE_EMAIL;
    case WEBKIT_INPUT_PURPOSE_PASSWORD: return GTK_INPUT_PURPOSE_PASSWORD;
    case WEBKIT_INPUT_PURPOSE_FREE_FORM: break;
  }
  // Also reached by a value that has no case above.
  return GTK_INPUT_PURPOSE_FREE_FORM;
}

GtkInputHints gtk_hints(WebKitInputHints hints) {
  constexpr std::pair<WebKitInputHints, GtkInputHints> kHints[] = {
      {WEBKIT_INPUT_HINT_SPELLCHECK, GTK_INPUT_HINT_SPELLCHECK},
      {WEBKIT_INPUT_HINT_LOWERCASE, GTK_INPUT_HINT_LOWERCASE},
      {WEBKIT_INPUT_HINT_UPPERCASE_CHARS, GTK_INPUT_HINT_UPPERCASE_CHARS},
      {WEBKIT_INPUT_HINT_UPPERCASE_WORDS, GTK_INPUT_HINT_UPPERCASE_WORDS},
      {WEBKIT_INPUT_HINT_UPPERCASE_SENTENCES, GTK_INPUT_HINT_UPPERCASE_SENTENCES},
      {WEBKIT_INPUT_HINT_INHIBIT_OSK, GTK_INPUT_HINT_INHIBIT_OSK},
  };
  // The two sets of flags are separate types, so bits are translated one by one: spellcheck and
  // lowercase together give both GTK flags, and a bit without a pair in the table is dropped.
  int out = GTK_INPUT_HINT_NONE;
  for (auto [theirs, ours] : kHints)
    if (hints & theirs) out |= ours;
  return static_cast<GtkInputHints>(out);
}

// Serves the change signals of both properties and passes both each time, so it need not know
// which one changed.
void pass_purpose(GObject* object, GParamSpec*, gpointer) {
  auto* context = WEBKIT_INPUT_METHOD_CONTEXT(object);
  g_object_set(self_of(context)->im, "input-purpose",
               gtk_purpose(webkit_input_method_context_get_input_purpose(context)), "input-hints",
               gtk_hints(webkit_input_method_context_get_input_hints(context)), nullptr);
}

void on_commit(GtkIMContext*, const char* text, gpointer self) { g_signal_emit_by_name(self, "committed", text); }
void on_preedit_start(GtkIMContext*, gpointer self) { g_signal_emit_by_name(self, "preedit-started"); }
void on_preedit_changed(GtkIMContext*, gpointer self) { g_signal_emit_by_name(self, "preedit-changed"); }
void on_preedit_end(GtkIMContext*, gpointer self) { g_signal_emit_by_name(self, "preedit-finished"); }

// Until WebKit has told any text, the zeroed fields give an empty string with length and cursor 0.
// TRUE says that the request was answered.
gboolean on_retrieve_surrounding(GtkIMContext* im, gpointer data) {
  auto* self = static_cast<OrvikWindowInputMethod*>(data);
  gtk_im_context_set_surrounding(im, self->surrounding != nullptr ? self->surrounding : "", self->surrounding_length,
                                 self->surrounding_cursor);
  return TRUE;
}

// The offset counts characters from the cursor and is negative for text before it, so it stays
// signed.
gboolean on_delete_surrounding(GtkIMContext*, int offset, int count, gpointer self) {
  g_signal_emit_by_name(self, "delete-surrounding", offset, static_cast<guint>(count));
  return TRUE;
}

void set_enable_preedit(WebKitInputMethodContext* context, gboolean enabled) {
  gtk_im_context_set_use_preedit(self_of(context)->im, enabled);
}

// The preedit's attributes as WebKit's underlines, in characters; one
// across the whole text where the input method marks none.
GList* underlines_of(const char* text, PangoAttrList* attributes) {
  GList* out = nullptr;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
  do {
    int start = 0, end = 0;
    pango_attr_iterator_range(it, &start, &end);
    const int length = static_cast<int>(strlen(text));
    // Pango reports the end of the last range as the largest int, so it is cut to the text's
    // length in bytes.
    end = std::min(end, length);
    auto* underline = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE));
    PangoAttribute* background = pango_attr_iterator_get(it, PANGO_ATTR_BACKGROUND);
    // A background counts as a mark as well as an underline. In this do-while loop `continue` goes
    // to the condition, so the iterator still advances.
    if (start >= end || ((underline == nullptr || underline->value == PANGO_UNDERLINE_NONE) && background == nullptr))
      continue;
    // Pango counts bytes and WebKit characters: in a text of two characters of three bytes each,
    // bytes 3 to 6 become characters 1 to 2.
    WebKitInputMethodUnderline* mark =
        webkit_input_method_underline_new(static_cast<guint>(g_utf8_pointer_to_offset(text, text + start)),
                                          static_cast<guint>(g_utf8_pointer_to_offset(text, text + end)));
    if (auto* colour = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE_COLOR))) {
      // Pango's 16-bit channels are scaled to the range 0 to 1, so 65535 becomes 1.0; the colour
      // is made opaque.
      GdkRGBA rgba{colour->color.red / 65535.0, colour->color.green / 65535.0, colour->color.blue / 65535.0, 1.0};
      webkit_input_method_underline_set_color(mark, &rgba);
    }
    out = g_list_append(out, mark);
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  // An empty preedit gets no underline, so the list stays null.
  if (out == nullptr && *text != '\0')
    out = g_list_append(out, webkit_input_method_underline_new(0, static_cast<guint>(g_utf8_strlen(text, -1))));
  return out;
}

// Each output may be null. The string passes to the caller when `text` is given and is freed here
// otherwise; the underline list is the caller's to free.
void get_preedit(WebKitInputMethodContext* context, char** text, GList** underlines, guint* cursor_offset) {
  char* preedit = nullptr;
  PangoAttrList* attributes = nullptr;
  int cursor = 0;
  gtk_im_context_get_preedit_string(self_of(context)->im, &preedit, &attributes, &cursor);
  if (underlines != nullptr) *underlines = underlines_of(preedit, attributes);
  if (cursor_offset != nullptr) *cursor_offset = static_cast<guint>(std::max(cursor, 0));
  if (text != nullptr) {
    *text = preedit;
  } else {
    g_free(preedit);
  }
  pango_attr_list_unref(attributes);
}

// TRUE means the input method consumed the key, so WebKit must not also treat it as ordinary
// input.
gboolean filter_key_event(WebKitInputMethodContext* context, GdkEventKey* event) {
  return gtk_im_context_filter_keypress(self_of(context)->im, event);
}

void notify_focus_in(WebKitInputMethodContext* context) { gtk_im_context_focus_in(self_of(context)->im); }
void notify_focus_out(WebKitInputMethodContext* context) { gtk_im_context_focus_out(self_of(context)->im); }

// WebKit tells the caret in the view's coordinates; the input method places
// its window by the client window's.
void notify_cursor_area(WebKitInputMethodContext* context, int x, int y, int width, int height) {
  OrvikWindowInputMethod* self = self_of(context);
  GtkWidget* top = window_of(self->view);
  // These start as the view's own coordinates and stay so when there is no top-level window. With
  // the view 40 pixels below the window's top, a caret at (10, 20) becomes (10, 60).
  int at_x = x, at_y = y;
  if (top != nullptr) gtk_widget_translate_coordinates(self->view, top, x, y, &at_x, &at_y);
  GdkRectangle area{at_x, at_y, width, height};
  gtk_im_context_set_cursor_location(self->im, &area);
}

// The unnamed last argument is the selection's index, which is not used here.
void notify_surrounding(WebKitInputMethodContext* context, const char* text, guint length, guint cursor_index, guint) {
  OrvikWindowInputMethod* self = self_of(context);
  g_free(self->surrounding);
  self->surrounding = g_strndup(text, length);
  // Measured again because the copy ends at the first NUL, which can come before `length`. The
  // cursor is then limited to it: with 5 bytes kept, an index of 9 becomes 5.
  self->surrounding_length = static_cast<int>(strlen(self->surrounding));
  self->surrounding_cursor = static_cast<int>(std::min<guint>(cursor_index, self->surrounding_length));
  gtk_im_context_set_surrounding(self->im, self->surrounding, self->surrounding_length, self->surrounding_cursor);
}

void reset(WebKitInputMethodContext* context) { gtk_im_context_reset(self_of(context)->im); }

// Handlers on the GTK context take `self` as plain data without a reference, which is why dispose
// disconnects them by that data.
void orvik_window_input_method_init(OrvikWindowInputMethod* self) {
  self->im = gtk_im_multicontext_new();
  g_signal_connect(self->im, "commit", G_CALLBACK(on_commit), self);
  g_signal_connect(self->im, "preedit-start", G_CALLBACK(on_preedit_start), self);
  g_signal_connect(self->im, "preedit-changed", G_CALLBACK(on_preedit_changed), self);
  g_signal_connect(self->im, "preedit-end", G_CALLBACK(on_preedit_end), self);
  g_signal_connect(self->im, "retrieve-surrounding", G_CALLBACK(on_retrieve_surrounding), self);
  g_signal_connect(self->im, "delete-surrounding", G_CALLBACK(on_delete_surrounding), self);
  // Connected to the object itself, so these end with it and need no disconnecting.
  g_signal_connect(self, "notify::input-purpose", G_CALLBACK(pass_purpose), nullptr);
  g_signal_connect(self, "notify::input-hints", G_CALLBACK(pass_purpose), nullptr);
}

// GObject may run dispose more than once, so each part is guarded by a null test and cleared
// afterwards.
void dispose(GObject* object) {
  auto* self = reinterpret_cast<OrvikWindowInputMethod*>(object);
  if (self->im != nullptr) {
    gtk_im_context_set_client_window(self->im, nullptr);
    // Someone else may still hold a reference to the GTK context; left connected, it could then
    // signal into a freed object.
    g_signal_handlers_disconnect_by_data(self->im, self);
    g_clear_object(&self->im);
  }
  if (self->view != nullptr) {
    // Without this GObject would write null into this object's freed memory when the view is
    // destroyed later.
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  G_OBJECT_CLASS(orvik_window_input_method_parent_class)->dispose(object);
}

// Runs once, after dispose, so plain memory is released here without clearing the pointer.
void finalize(GObject* object) {
  g_free(reinterpret_cast<OrvikWindowInputMethod*>(object)->surrounding);
  G_OBJECT_CLASS(orvik_window_input_method_parent_class)->finalize(object);
}

// Slots not set here keep the functions inherited from WebKit's class.
void orvik_window_input_method_class_init(OrvikWindowInputMethodClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = dispose;
  G_OBJECT_CLASS(klass)->finalize = finalize;
  WebKitInputMethodContextClass* im = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  im->set_enable_preedit = set_enable_preedit;
  im->get_preedit = get_preedit;
  im->filter_key_event = filter_key_event;
  im->notify_focus_in = notify_focus_in;
  im->notify_focus_out = notify_focus_out;
  im->notify_cursor_area = notify_cursor_area;
  im->notify_surrounding = notify_surrounding;
  im->reset = reset;
}

}  // namespace

// Call it once the view exists; it works whether or not the view is already realized.
void use_window_input_method(WebKitWebView* view) {
  auto* self = static_cast<OrvikWindowInputMethod*>(g_object_new(orvik_window_input_method_get_type(), nullptr));
  self->view = GTK_WIDGET(view);
  // Sets `view` to null when the view is destroyed, since the context holds no reference that
  // would keep it alive.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));
  // Running after the default handler means the view's realization is complete. Connecting with
  // the object drops the handler when `self` goes.
  g_signal_connect_object(view, "realize", G_CALLBACK(take_window), self, G_CONNECT_AFTER);
  g_signal_connect_object(view, "unrealize", G_CALLBACK(drop_window), self, GConnectFlags{});
  // A view that is already realized will not emit the signal now, so the window is taken directly.
  if (gtk_widget_get_realized(GTK_WIDGET(view))) take_window(GTK_WIDGET(view), self);
  webkit_web_view_set_input_method_context(view, WEBKIT_INPUT_METHOD_CONTEXT(self));
  g_object_unref(self);  // the view holds it
}

}  // namespace orvik::shell
