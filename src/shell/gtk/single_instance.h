#pragma once
// One launcher per session. The first start owns the application identifier
// on the session bus (GtkApplication's unique instance); a later start asks it
// to bring its window to the front and ends. Two launchers must not work on
// the same game library at once. Without a session bus every start runs on
// its own, as GLib does for any unique application.
#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "common/result.h"

namespace corvelle::shell {

class SingleInstance {
 public:
  // Registers `application_id`. On the running instance `present` runs on the
  // main thread each time another start asks for the window.
  static std::unique_ptr<SingleInstance> claim(const std::string& application_id,
                                               std::function<void()> present);
  ~SingleInstance();

  // True when another launcher was running: it has been asked to present its
  // window and this start should end.
  bool defers_to_running_instance() const { return m_remote; }

  // Starts a successor with `start` after giving up the bus name, so that
  // the successor becomes the running instance instead of deferring to this
  // one, which is about to end. Takes the name back if `start` fails.
  Status hand_over(const std::function<Status()>& start);

  // Gives up the bus name for good: a start that comes while this launcher
  // tears down becomes the running instance instead of asking this one.
  void release();

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(GtkApplication* application, std::function<void()> present);
  bool call_bus(const char* method, GVariant* parameters);

  GtkApplication* m_application;
  std::function<void()> m_present;
  bool m_remote = false;
};

}  // namespace corvelle::shell
