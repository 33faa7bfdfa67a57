/*
 * Keeps the running body's page in a thread-local; nested scopes each restore the page they found
 * on entry.
 */
#include "app/calling_page.h"

namespace orvik {

namespace {

thread_local std::optional<DesktopPort::PageId> running_for;

}  // namespace

CallingPage::CallingPage(DesktopPort::PageId page) : outer_(running_for) { running_for = page; }

CallingPage::~CallingPage() { running_for = outer_; }

std::optional<DesktopPort::PageId> CallingPage::current() { return running_for; }

}  // namespace orvik
