// Orders whose values the table cannot take as they are (too long for a column, characters the
// lab database's character set has no place for), and orders added while the server is gone
// for a while: a small TCP proxy in this test stands between the client and the server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/jobs/orderstoretest.h"

namespace {

using orderstoretest::OrderStoreTest;

// A TCP proxy on 127.0.0.1 in front of a port of 127.0.0.1. cut() ends every connection and
// refuses new ones (each is closed as soon as it is accepted) until restore().
class TcpProxy {
 public:
  explicit TcpProxy(int target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("proxy: no socket");
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("proxy: cannot listen");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptloop(); });
  }
  ~TcpProxy() {
    stop_ = true;
    acceptor_.join();
    cut();
    for (std::thread& t : pumps_) t.join();
    ::close(listener_);
  }
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }
  void cut() {
    down_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  void restore() { down_ = false; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  void acceptloop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      if (down_) {
        ::close(client);
        continue;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      const sockaddr_in a = loopback(target_);
      if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) ::close(server);
        ::close(client);
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.insert(client);
        open_.insert(server);
      }
      pumps_.emplace_back([this, client, server] { pump(client, server); });
    }
  }
  void pump(int a, int b) {
    char buffer[65536];
    bool open = true;
    while (open && !stop_) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const int from = i == 0 ? a : b, to = i == 0 ? b : a;
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) {
          open = false;
          break;
        }
        for (ssize_t done = 0; done < n;) {
          const ssize_t w = ::send(to, buffer + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
          if (w <= 0) {
            open = false;
            break;
          }
          done += w;
        }
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(a);
    open_.erase(b);
    ::close(a);
    ::close(b);
  }

  int target_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> down_{false};
  std::mutex mutex_;
  std::set<int> open_;
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
};

// A value too long for its column is refused with the column's name and width, never stored
// cut; a character latin1 has no place for is refused too. Either way the add or update
// reports false with the reason, raises nothing, and the data set takes the next order.
TEST_F(OrderStoreTest, ValuesTheRowCannotTakeAreRefusedWithTheReason) {
  setcounter("100");
  struct Case {
    std::string account, reference, jobdata;
    std::string reason;
  };
  const Case cases[] = {
      {"ACC", std::string(39, 'R'), "", "Reference: 39 characters do not fit the column's width of 30"},
      {std::string(12, 'A'), "REF", "", "AccountNo: 12 characters do not fit the column's width of 10"},
      {"ACC", "\xCE\xA9mega", "", "U+03A9"},
      {"ACC", "REF", "PATIENT=\xC5\x81ukasz\r\n", "U+0141"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    neworder(c.account, c.reference);
    o().orderrec.Job_Data = c.jobdata;
    EXPECT_NO_THROW(o().addrecord());
    EXPECT_EQ(o().pperr, 4);
    EXPECT_FALSE(o().pp);
    EXPECT_NE(o().perrmess.find(c.reason), std::string::npos) << o().perrmess;
    EXPECT_EQ(o().cds->State(), platform::SqlDataSetState::Browse);
    EXPECT_EQ(o().cds->ChangeCount(), 0);
  }
  EXPECT_EQ(count("orders"), 0);

  // The data set is usable afterwards: orders that fit are stored whole.
  neworder(std::string(10, 'A'), std::string(30, 'R'));
  o().orderrec.Job_Data = "PATIENT=\xC3\xA9lise\r\n";
  o().addrecord();
  EXPECT_EQ(o().pperr, 0) << o().perrmess;
  EXPECT_EQ(one("SELECT CONCAT(AccountNo, '|', Reference) FROM orders"),
            std::string(10, 'A') + "|" + std::string(30, 'R'));

  // An update is refused the same way and leaves the row, and what waits to be applied, as
  // it was.
  const std::string stored = o().orderrec.OrderId;
  o().flushcount = 10;
  neworder("ACC", "WAITING");
  o().addrecord();
  ASSERT_EQ(o().pperr, 0) << o().perrmess;
  ASSERT_TRUE(o().findrecord(stored));
  o().readrecord();
  for (const Case& c : {cases[0], cases[2]}) {
    o().orderrec.Reference = c.reference;
    EXPECT_NO_THROW(o().updaterecord());
    EXPECT_EQ(o().pperr, 5);
    EXPECT_NE(o().perrmess.find(c.reason), std::string::npos) << o().perrmess;
    EXPECT_EQ(o().cds->State(), platform::SqlDataSetState::Browse);
  }
  EXPECT_TRUE(o().forceflush()) << o().perrmess;
  EXPECT_EQ(one("SELECT GROUP_CONCAT(Reference ORDER BY Reference) FROM orders"),
            std::string(30, 'R') + ",WAITING");
}

// Orders added in batches of ten while the server goes away and comes back: the one added
// while no job number could be drawn is refused, the others are stored once each, and the
// first write after the server is back goes through.
TEST_F(OrderStoreTest, AnOutageLosesNoOrderAndStoresNoneUnderAMadeUpNumber) {
  const auto state = sqltest::serverstate();
  TcpProxy proxy(std::stoi(state.at("port")));
  auto viaproxy = std::make_unique<tMysqlJardatabase>(dbname);
  viaproxy->configure(dbname, state.at("user"), state.at("password"), platform::SqlLoopbackHost,
                      proxy.port());
  viaproxy->open();
  // The module flushes when it goes: always before the database it works on.
  struct dropmodule {
    std::unique_ptr<TQZRDataModule>& dm;
    ~dropmodule() { dm.reset(); }
  } dropfirst{dm};
  dm.reset();
  dm = std::make_unique<TQZRDataModule>();
  QZRDataModule = dm.get();
  ASSERT_TRUE(dm->opendatabase(*viaproxy)) << dm->sqlerrorlist.Text();
  setcounter("100");
  o().flushcount = 10;

  auto add = [&](const std::string& ref) {
    neworder("ACC", ref);
    o().addrecord();
    return o().pperr;
  };
  EXPECT_EQ(add("BEFORE1"), 0) << o().perrmess;
  EXPECT_EQ(add("BEFORE2"), 0) << o().perrmess;

  proxy.cut();
  EXPECT_EQ(add("DURING"), 4);
  EXPECT_NE(o().perrmess.find("No job number could be drawn for " + o().orderrec.OrderId),
            std::string::npos)
      << o().perrmess;
  EXPECT_FALSE(o().forceflush());  // a flush while the server is away keeps what waits
  o().flushcount = 10;

  proxy.restore();
  EXPECT_EQ(add("AFTER1"), 0) << o().perrmess;
  EXPECT_EQ(add("AFTER2"), 0) << o().perrmess;
  EXPECT_TRUE(o().forceflush()) << o().perrmess;

  EXPECT_EQ(one("SELECT GROUP_CONCAT(Reference ORDER BY Reference) FROM orders"),
            "AFTER1,AFTER2,BEFORE1,BEFORE2");
  EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders WHERE AutoJobnum > 100"), "4");
}

}  // namespace
