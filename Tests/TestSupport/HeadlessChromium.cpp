/*
 * Runs a real headless Chromium in a process group of its own and talks to it through its remote
 * debugging interface on the loopback address. The constructors spawn the browser with its output
 * sent to a file beside the profile. debuggingPort() waits for the port file the browser writes,
 * and the page and target queries read the HTTP JSON target list from that port.
 * devtoolsCommands() acts as a minimal WebSocket client that sends a chain of debugging commands,
 * carrying a session id from one answer into the commands after it. quit(), which the destructor
 * also runs, kills the whole group and removes the browser's leftover socket folder.
 */
#include "TestSupport/HeadlessChromium.hpp"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Platform/Linux/Files.hpp"
#include "TestSupport/Eventually.hpp"
#include "TestSupport/LoopbackHttpServer.hpp"

extern char** environ;

namespace velvix::test {
namespace {

// The current environment is copied into a sorted map so entries in extra replace variables of the
// same name rather than adding duplicates; entries without '=' are dropped.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    if (auto equals = text.find('='); equals != std::string::npos)
      variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : extra) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// The pointers point into texts, which must outlive the result and must not be resized; the
// trailing null ends the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

bool HeadlessChromium::isInstalled() {
  // Only checks that the program file is executable by this process.
  return ::access(kProgram, X_OK) == 0;
}

HeadlessChromium::HeadlessChromium(const std::filesystem::path& userData,
                                   const std::filesystem::path& extension, const std::string& firstPage,
                                   const std::map<std::string, std::string>& environment)
    : userData_(userData), outputFile_(userData.parent_path() / "chromium-output.txt") {
  // create_directories also makes the parent folder that the output file is written into.
  std::filesystem::create_directories(userData);
  // Port 0 lets the browser pick a free port, which debuggingPort() reads back from the profile
  // folder.
  spawn(kProgram,
        {kProgram, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--password-store=basic", "--user-data-dir=" + userData.string(),
         "--load-extension=" + extension.string(), "--remote-debugging-address=127.0.0.1",
         "--remote-debugging-port=0", firstPage},
        environment);
}

HeadlessChromium::HeadlessChromium(const std::string& launcher, const std::filesystem::path& userData,
                                   const std::map<std::string, std::string>& environment)
    : userData_(userData), outputFile_(userData.parent_path() / "chromium-output.txt") {
  // This form does not create userData, yet debuggingPort() still looks there for the port file.
  spawn(launcher,
        {launcher, "--headless=new", "--disable-gpu", "--disable-quic",
         "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0"},
        environment);
}

void HeadlessChromium::spawn(const std::string& program, const std::vector<std::string>& givenArguments,
                             const std::map<std::string, std::string>& environment) {
  // Copied because pointers() needs mutable strings; argv and envp point into these locals, which
  // live until posix_spawn returns.
  std::vector<std::string> arguments = givenArguments;
  auto envText = environmentWith(environment);
  auto argv = pointers(arguments);
  auto envp = pointers(envText);
  // stdin reads /dev/null, and stdout and stderr both go to the output file, which is truncated at
  // each start.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  // A group of its own: the browser's helpers and the relays it starts end with it.
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  // posix_spawn returns an error number instead of setting errno, which is why error itself is
  // passed to strerror. The attributes and file actions are destroyed on both outcomes.
  const int error = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // A pid of -1 makes quit() and debuggingPort() treat the browser as not running.
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start chromium: ") + std::strerror(error));
  }
}

HeadlessChromium::~HeadlessChromium() {
  quit();
}

void HeadlessChromium::quit() {
  // Acts only once: pid_ is reset after the kill, so calling quit() again, or the destructor after
  // quit(), does nothing.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // Killed, the browser cannot remove the folder of its singleton socket from the temporary
  // folder; the link in its profile names it. Each run of the suite left three behind.
  std::error_code error;
  // Any error reading the link, such as the link being absent, skips the cleanup.
  const std::filesystem::path socket = std::filesystem::read_symlink(userData_ / "SingletonSocket", error);
  const std::filesystem::path folder = socket.parent_path();
  // Only a folder whose name carries the browser's prefix is removed, so an unexpected link target
  // is left alone.
  if (!error && folder.filename().string().starts_with("org.chromium.Chromium."))
    std::filesystem::remove_all(folder, error);
}

std::optional<int> HeadlessChromium::debuggingPort(std::chrono::milliseconds bound) {
  // A port, once found, is cached. With no running process, the cached value or nothing is
  // returned at once.
  if (port_ || pid_ <= 0) return port_;
  eventually(
      [&] {
        // The file is parsed only once a newline is present, so a half-written file is not read;
        // atoi takes the leading number of the first line.
        if (auto text = files::readAll(userData_ / "DevToolsActivePort");
            text && text->find('\n') != std::string::npos)
          port_ = std::atoi(text->c_str());
        // The wait ends early if the child has exited, reaping it; otherwise the bound caps the
        // wait.
        return port_.has_value() || ::waitpid(pid_, nullptr, WNOHANG) == pid_;  // ended: nothing will come
      },
      bound);
  return port_;
}

bool HeadlessChromium::openTab(const std::string& url) {
  const auto port = debuggingPort();
  // Asks the debugging interface, with a PUT, to open a new tab at url; true when a response body
  // came back.
  return port && httpGet(*port, "/json/new?" + url, "PUT").has_value();
}

std::optional<std::vector<std::string>> HeadlessChromium::pageURLs() {
  return pages("url");
}

std::optional<std::vector<std::string>> HeadlessChromium::pageTitles() {
  return pages("title");
}

// Shared by both list queries. Only targets of type page count, a missing field reads as an empty
// string, and nothing is returned when the port or list cannot be had.
std::optional<std::vector<std::string>> HeadlessChromium::pages(const std::string& field) {
  const auto port = debuggingPort();
  if (!port) return std::nullopt;
  const auto body = httpGet(*port, "/json/list");
  if (!body) return std::nullopt;
  // Parsing with exceptions off yields a discarded value for bad JSON, which fails is_array.
  const auto targets = nlohmann::json::parse(*body, nullptr, false);
  if (!targets.is_array()) return std::nullopt;
  std::vector<std::string> urls;
  for (const auto& target : targets)
    if (target.value("type", "") == "page") urls.push_back(target.value(field, ""));
  return urls;
}

std::optional<std::string> HeadlessChromium::targetOf(const std::string& url) {
  const auto port = debuggingPort();
  const auto body = port ? httpGet(*port, "/json/list") : std::nullopt;
  // With no port, an empty body is parsed, which also fails is_array.
  const auto targets = nlohmann::json::parse(body.value_or(""), nullptr, false);
  if (!targets.is_array()) return std::nullopt;
  for (const auto& target : targets)
    if (target.value("type", "") == "page" && target.value("url", "") == url) return target.value("id", "");
  return std::nullopt;
}

// A WebSocket client just big enough for a few commands: the opening handshake, then for each
// command one masked text frame out and the server's (unmasked) frames until the answer to it.
std::optional<nlohmann::json> HeadlessChromium::devtools(const std::string& method,
                                                         const nlohmann::json& params) {
  // A single command, sent outside any session.
  return devtoolsCommands({{method, params, false}});
}

std::optional<nlohmann::json> HeadlessChromium::devtoolsCommands(const std::vector<Command>& commands) {
  const auto port = debuggingPort();
  // The WebSocket address comes from /json/version. Only its path, from /devtools/ on, is used,
  // and the connection goes to the loopback port.
  const auto version =
      nlohmann::json::parse(port ? httpGet(*port, "/json/version").value_or("") : "", nullptr, false);
  const std::string endpoint = version.is_object() ? version.value("webSocketDebuggerUrl", "") : "";
  const auto pathStart = endpoint.find("/devtools/");
  if (pathStart == std::string::npos) return std::nullopt;

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // Five-second send and receive timeouts keep a silent browser from blocking the test
  // indefinitely.
  timeval bound{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(*port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto sendAll = [fd](const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a partial send resumes from
      // done.
      const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    return true;
  };
  std::string received;
  // Reads until at least size bytes are buffered. It returns false on timeout, close or error,
  // keeping whatever arrived in received.
  auto need = [&](std::size_t size) {
    char buffer[65536];
    while (received.size() < size) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  };
  auto frameOf = [](const std::string& request) {
    std::string frame{'\x81'};
    // Length encoding: a 100-byte request takes a single length byte with the mask bit set. A
    // 300-byte request takes 126 plus the two bytes 0x01 0x2C. A 70000-byte request takes 127 plus
    // eight bytes.
    if (request.size() < 126) {
      frame += static_cast<char>(0x80 | request.size());
    } else {
      // Two bytes of length up to 64 KiB, else eight (a page address can be megabytes long).
      const int bytes = request.size() < 65536 ? 2 : 8;
      frame += static_cast<char>(0x80 | (bytes == 2 ? 126 : 127));
      for (int i = bytes - 1; i >= 0; --i) frame += static_cast<char>((request.size() >> (8 * i)) & 0xFF);
    }
    // Each payload byte is XORed with mask[i % 4]; the same four bytes are sent ahead of the
    // payload so the server can undo it.
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < request.size(); ++i) frame += static_cast<char>(request[i] ^ mask[i % 4]);
    return frame;
  };
  // The "result" of the answer to command `id`, or nothing.
  auto answer = [&](int id) -> std::optional<nlohmann::json> {
    // At most 64 frames are read. Each one is parsed and dropped from received, and frames
    // answering other ids, or carrying events, are skipped.
    for (int frames = 0; frames < 64 && need(2); ++frames) {
      // Server frames are unmasked, so the payload starts right after the length bytes. A length
      // of 126 means a 2-byte length follows, and 127 means an 8-byte one follows.
      std::size_t length = static_cast<unsigned char>(received[1]) & 0x7F;
      std::size_t header = 2;
      if (length == 126 && need(4)) {
        length = (static_cast<unsigned char>(received[2]) << 8) | static_cast<unsigned char>(received[3]);
        header = 4;
      } else if (length == 127 && need(10)) {
        length = 0;
        for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<unsigned char>(received[i]);
        header = 10;
      }
      // A short read ends the search with nothing.
      if (!need(header + length)) break;
      const auto message = nlohmann::json::parse(received.substr(header, length), nullptr, false);
      received.erase(0, header + length);
      // An answer with the right id but no result, such as an error answer, yields nothing.
      if (message.is_object() && message.value("id", 0) == id)
        return message.contains("result") ? std::optional(message["result"]) : std::nullopt;
    }
    return std::nullopt;
  };
  std::optional<nlohmann::json> result;
  const std::string handshake =
      "GET " + endpoint.substr(pathStart) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(*port) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && sendAll(handshake)) {
    std::size_t headEnd = std::string::npos;
    // Reads one more byte at a time until the blank line ending the HTTP head arrives or reading
    // fails.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos && need(received.size() + 1)) {
    }
    // The upgrade succeeded only if " 101 " appears in the head. Any bytes after the head stay in
    // received as the start of the frame data.
    if (headEnd != std::string::npos && received.find(" 101 ") < headEnd) {
      received.erase(0, headEnd + 4);
      std::optional<std::string> session;
      // Ids start at 1 and rise with each command, so every answer is matched to its own request.
      int id = 0;
      for (const Command& command : commands) {
        nlohmann::json request{{"id", ++id}, {"method", command.method}, {"params", command.params}};
        // Commands marked inSession carry the session id from the latest answer that had one;
        // until then they are sent without it.
        if (command.inSession && session) request["sessionId"] = *session;
        if (!sendAll(frameOf(request.dump()))) {
          result.reset();
          break;
        }
        // Stops at the first command with no result. The returned value is the last command's
        // result, or nothing after a failure.
        result = answer(id);
        if (!result) break;
        // An answer carrying a sessionId, as Target.attachToTarget with flatten does, sets the
        // session for the commands that follow.
        if (result->contains("sessionId")) session = (*result)["sessionId"].get<std::string>();
      }
    }
  }
  ::close(fd);
  return result;
}

bool HeadlessChromium::stopServiceWorkers() {
  const auto port = debuggingPort();
  const auto body = port ? httpGet(*port, "/json/list") : std::nullopt;
  const auto targets = nlohmann::json::parse(body.value_or(""), nullptr, false);
  if (!targets.is_array()) return false;
  // Only the first page target is used. Attaching to it gives a session, in which service workers
  // are enabled and then stopped; the call is true only if all three commands answered.
  for (const auto& target : targets)
    if (target.value("type", "") == "page")
      return devtoolsCommands(
                 {{"Target.attachToTarget", {{"targetId", target.value("id", "")}, {"flatten", true}}, false},
                  {"ServiceWorker.enable", nlohmann::json::object(), true},
                  {"ServiceWorker.stopAllWorkers", nlohmann::json::object(), true}})
          .has_value();
  return false;
}

bool HeadlessChromium::runsServiceWorker() {
  const auto port = debuggingPort();
  const auto body = port ? httpGet(*port, "/json/list") : std::nullopt;
  const auto targets = nlohmann::json::parse(body.value_or(""), nullptr, false);
  if (!targets.is_array()) return false;
  // True if any debugging target is of type service_worker.
  return std::any_of(targets.begin(), targets.end(),
                     [](const auto& target) { return target.value("type", "") == "service_worker"; });
}

std::string HeadlessChromium::output() const {
  // Returns everything the browser wrote to stdout and stderr since its last start, or an empty
  // string if the file cannot be read.
  return files::readAll(outputFile_).value_or("");
}

}  // namespace velvix::test
