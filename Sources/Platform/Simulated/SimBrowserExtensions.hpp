#pragma once
// The unpacked extensions the simulated browsers loaded, and the copy each running browser runs.
// As a browser does with an unpacked extension, it runs the extension at each of its starts, for
// as long as it runs, and the extension connects to the application through its native host:
// while it cannot (the application is not there yet, or not listening) it tries again after 2 s,
// the wait doubling up to a minute, and it tries again the same way after a connection ends
// (from the first wait once the connection had lasted 10 s). Main thread only.

#include <functional>
#include <map>
#include <string>

#include "Platform/MainLoop.hpp"
#include "Platform/Workspace.hpp"

namespace velvix::sim {

class SimDesktop;

class SimBrowserExtensions {
 public:
  static constexpr double kFirstRetry = 2.0;
  static constexpr double kLongestRetry = 60.0;
  static constexpr double kLastingConnection = 10.0;

  explicit SimBrowserExtensions(SimDesktop& desktop) : desktop_(desktop) {}

  // What the extensions reach the application through: given a browser running one, true when
  // the application took its connection. The application installs it with the native host it
  // installs; without it no extension connects.
  std::function<bool(platform::Pid browser)> connect;

  // The browser `browser` loaded the extension in `folder`: its application keeps it (by bundle
  // id, across runs of the program) and the browser runs it at once, in place of any copy it ran.
  void load(platform::Pid browser, const std::string& folder);
  // A browser started: it runs the extension its application loaded, if any.
  void browserStarted(platform::Pid browser);
  // Every running browser runs the extension its application loaded (once what the system kept
  // has been read back).
  void runInRunningBrowsers();
  // The connection of the extension `browser` runs ended on its own.
  void connectionEnded(platform::Pid browser);

  // What is kept: the folder each browser application loaded, by bundle id.
  const std::map<std::string, std::string>& loaded() const { return loaded_; }
  void restore(std::map<std::string, std::string> loaded) { loaded_ = std::move(loaded); }
  // Whether the extension running in `browser` is connected now.
  bool isConnected(platform::Pid browser) const;

 private:
  struct Running {
    double wait = kFirstRetry;  // before the next try after one that fails
    bool connected = false;
    double connectedAt = 0;
    platform::Timer retry;
  };
  Running& run(platform::Pid browser);
  void attempt(platform::Pid browser);
  void tryLater(platform::Pid browser, Running& running);

  SimDesktop& desktop_;
  std::map<std::string, std::string> loaded_;
  std::map<platform::Pid, Running> running_;
};

}  // namespace velvix::sim
