// A TCP relay between a client and the test server that can cut a connection at a COMMIT:
// either right after passing the COMMIT on and seeing the server answer it (the server stored
// the transaction, the client never hears so), or instead of passing it on (the server rolls
// the transaction back when the connection goes). It reads the protocol packets (3-byte
// length, sequence number; a request has sequence number 0 and begins with its command byte, a
// statement is command 3 followed by its text; the answer to a request begins with sequence
// number 1) and relays them untouched. Requests sent together before any answer (a client that
// sends a read with a statement) are answered in turn: the cut after a request waits for that
// request's own answer. A cut happens once; later connections pass.
// Another request can be cut the same way: the next statement whose text starts with a given
// prefix, the n-th request of any kind (a statement, a prepare, an execution of a prepared
// statement), or the next execution of a prepared statement. After a cut the server can stay away for a while (AwayAfterCut).
// It can also stand for an outage: CutAll ends every open connection (a network blip or a
// server restart as the client sees it), Down does that and refuses new connections until Up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sqltest {

class CutProxy {
 public:
  enum class Cut { None, AfterCommit, BeforeCommit };

  explicit CutProxy(unsigned serverport) : serverport_(serverport) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("the relay cannot listen");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptloop(); });
  }
  ~CutProxy() {
    stop_ = true;
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(awaymutex_);
      if (away_.joinable()) away_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& t : relays_) t.join();
    ::close(listen_);
  }
  CutProxy(const CutProxy&) = delete;
  CutProxy& operator=(const CutProxy&) = delete;

  unsigned Port() const { return port_; }
  // Ends every connection open now; later ones pass.
  void CutAll() { ++generation_; }
  // Ends every open connection and closes each new one at once, until Up.
  void Down() {
    down_ = true;
    ++generation_;
  }
  void Up() { down_ = false; }
  // The next COMMIT is cut this way.
  void Arm(Cut cut) { Arm(cut, "COMMIT"); }
  // The next statement whose text starts with prefix ("COMMIT" means that statement alone).
  void Arm(Cut cut, const std::string& prefix) {
    std::lock_guard<std::mutex> lock(armmutex_);
    prefix_ = prefix;
    nth_ = 0;
    execute_ = false;
    cut_ = cut;
  }
  // The n-th request from now (1 the next one), of any kind.
  void ArmRequest(Cut cut, int n) {
    std::lock_guard<std::mutex> lock(armmutex_);
    prefix_.clear();
    nth_ = n;
    execute_ = false;
    cut_ = cut;
  }
  // The next execution of a prepared statement, whatever goes before it.
  void ArmExecute(Cut cut) {
    std::lock_guard<std::mutex> lock(armmutex_);
    prefix_.clear();
    nth_ = 0;
    execute_ = true;
    cut_ = cut;
  }
  // After the next cut, new connections are refused for ms milliseconds (the server away).
  void AwayAfterCut(int ms) { awayms_ = ms; }
  // A cut happened since the last Arm.
  bool Cutdone() const { return cut_ == Cut::None && cuts_ > 0; }
  int Cuts() const { return cuts_; }
  // Connections relayed now: one the server ended is closed towards its client once the relay
  // has passed the end on.
  int Open() const { return open_; }

 private:
  void acceptloop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      if (down_) {
        ::close(client);
        continue;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      // What the relay passes on goes at once (a client's requests sent together, say).
      const int nodelay = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(serverport_));
      if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      const int generation = generation_;
      relays_.emplace_back([this, client, server, generation] { relay(client, server, generation); });
    }
  }

  static bool sendall(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void relay(int client, int server, int generation) {
    ++open_;
    std::string pending;  // client bytes not yet forwarded (an incomplete packet)
    std::string answers;  // server bytes not yet forwarded (an incomplete packet)
    int unanswered = 0;   // requests passed on whose answers have not begun
    int waitanswer = -1;  // the COMMIT went on: the answers before its own, then cut (-1: none)
    char buffer[65536];
    while (!stop_ && generation == generation_) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answers.append(buffer, static_cast<std::size_t>(n));
        // Whole packets pass, up to the first of the answer the cut waits for.
        std::size_t at = 0;
        bool cut = false;
        while (answers.size() - at >= 4) {
          const std::size_t length = static_cast<unsigned char>(answers[at]) |
                                     static_cast<unsigned char>(answers[at + 1]) << 8 |
                                     static_cast<unsigned char>(answers[at + 2]) << 16;
          if (answers.size() - at < 4 + length) break;
          if (answers[at + 3] == 1 && unanswered > 0) {
            if (waitanswer == 0) {
              cut = true;
              break;
            }
            --unanswered;
            if (waitanswer > 0) --waitanswer;
          }
          at += 4 + length;
        }
        if (!sendall(client, answers.data(), at)) break;
        answers.erase(0, at);
        if (cut) break;
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        bool cut = false;
        // Whole packets pass together (requests sent together arrive together), up to one cut
        // before it is passed on.
        std::string out;
        while (pending.size() >= 4) {
          const std::size_t length = static_cast<unsigned char>(pending[0]) |
                                     static_cast<unsigned char>(pending[1]) << 8 |
                                     static_cast<unsigned char>(pending[2]) << 16;
          if (pending.size() < 4 + length) break;
          const std::string packet = pending.substr(0, 4 + length);
          pending.erase(0, 4 + length);
          const Cut armed = cut_;
          const bool commit = armed != Cut::None && matches(packet, length);
          if (commit && armed == Cut::BeforeCommit) {
            cut = true;
            break;
          }
          out += packet;
          if (commit && armed == Cut::AfterCommit) waitanswer = unanswered;
          if (answered(packet, length)) ++unanswered;
        }
        if (!out.empty() && !sendall(server, out.data(), out.size())) cut = true;
        if (cut) {
          done();
          break;
        }
      }
    }
    if (waitanswer >= 0) done();
    ::close(client);
    ::close(server);
    --open_;
  }

  // A request the server answers (closing a prepared statement, sending its long data and
  // quitting get none).
  static bool answered(const std::string& packet, std::size_t length) {
    if (packet[3] != 0 || length == 0) return false;
    const unsigned char command = static_cast<unsigned char>(packet[4]);
    return command != 0x01 && command != 0x18 && command != 0x19;
  }

  // The packet is the request armed for (a command packet: sequence number 0).
  bool matches(const std::string& packet, std::size_t length) {
    std::lock_guard<std::mutex> lock(armmutex_);
    if (packet[3] != 0 || length == 0) return false;
    if (nth_ > 0) return --nth_ == 0;
    if (execute_) return packet[4] == 0x17;
    if (packet[4] != 3) return false;
    if (prefix_ == "COMMIT") return length == 7 && packet.compare(5, 6, "COMMIT") == 0;
    return length - 1 >= prefix_.size() && packet.compare(5, prefix_.size(), prefix_) == 0;
  }

  void done() {
    cut_ = Cut::None;
    ++cuts_;
    const int away = awayms_.exchange(0);
    if (away > 0 && !stop_) {
      // A new outage ends the wait of an earlier one, whose end no longer brings the server
      // back.
      const int outage = ++outage_;
      Down();
      std::lock_guard<std::mutex> lock(awaymutex_);
      if (away_.joinable()) away_.join();
      away_ = std::thread([this, away, outage] {
        for (int waited = 0; waited < away && !stop_ && outage == outage_; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (outage == outage_) Up();
      });
    }
  }

  unsigned serverport_;
  unsigned port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<Cut> cut_{Cut::None};
  std::atomic<int> cuts_{0};
  std::atomic<int> open_{0};
  std::atomic<int> generation_{0};  // CutAll and Down end the relays of older generations
  std::atomic<bool> down_{false};
  std::atomic<int> awayms_{0};
  std::atomic<int> outage_{0};  // the outage whose end brings the server back
  std::mutex armmutex_;
  std::mutex awaymutex_;
  std::thread away_;
  std::string prefix_ = "COMMIT";
  int nth_ = 0;
  bool execute_ = false;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> relays_;
};

}  // namespace sqltest
