// The web clients' shared round trip: where credentials may go over plain http, and how large
// an answer may be, against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/mail/settingssource.h"
#include "services/web/webpost.h"
#include "tests/services/programruntime.h"
#include "tests/support/generatedpeer.h"

namespace {

class WebPost : public ::testing::Test {
 protected:
  MemorySettings settings;
  programruntime::settingsscope settingsscope_{settings};
};

TEST_F(WebPost, CredentialsGoOverPlainHttpOnlyToALoopbackAddress) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1/x", true},
      {"http://127.1.2.3:8080/x", true},
      {"http://127.255.255.255/x", true},
      {"http://localhost/x", true},
      {"http://LocalHost:81/x", true},
      {"http://[::1]:8/x", true},
      {"http://u@127.0.0.1/x", true},
      {"http://127.0.0.1.lab-sync.example/x", false},
      {"http://127.0.0.1.lab-sync.example:80/x", false},
      {"http://127.lab.example/x", false},
      {"http://127.0.0/x", false},
      {"http://127.0.0.1.5/x", false},
      {"http://127.0.0.256/x", false},
      {"http://127.0.0.1./x", false},
      {"http://127.0.0.01a/x", false},
      {"http://localhost.example/x", false},
      {"http://127.0.0.1@lab-sync.example/x", false},
      {"http://10.0.0.1/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plainhttprefusal(c.url).empty(), c.allowed) << c.url;
    EXPECT_EQ(isloopbackhost(urlhost(c.url)), c.allowed) << c.url;
  }
  // A name the lab lists is allowed, whatever it looks like.
  settings.setid("PlainHttpHosts", "127.0.0.1.lab-sync.example");
  EXPECT_EQ(plainhttprefusal("http://127.0.0.1.lab-sync.example/x"), "");
  EXPECT_FALSE(isloopbackhost("127.0.0.1.lab-sync.example"));
}

TEST_F(WebPost, AnAnswerLargerThanTheLimitIsRefusedWhileItArrives) {
  constexpr std::size_t MB = 1024 * 1024;
  EXPECT_EQ(webanswerlimitmb(), 64u);
  {
    testsupport::GeneratedPeer peer({200 * MB, MB});
    try {
      (void)webpost(peer.url(), {"Content-Type: application/json"}, "{}", TExtraSoapConfig());
      ADD_FAILURE() << "a 200 MB answer was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("larger than 64 MB"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("WebAnswerLimitMB"), std::string::npos) << e.what();
    }
    // The client stopped reading soon after the limit: the rest was never sent.
    EXPECT_LT(peer.sentwhenfinished(), 100 * MB);
  }

  // The lab's setting moves the limit; an answer within it arrives whole.
  settings.setid("WebAnswerLimitMB", "1");
  EXPECT_EQ(webanswerlimitmb(), 1u);
  {
    testsupport::GeneratedPeer peer({MB, MB});
    const webpostreply reply = webpost(peer.url(), {}, "{}", TExtraSoapConfig());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.size(), MB);
  }
  {
    testsupport::GeneratedPeer peer({MB + 1, MB});
    EXPECT_THROW((void)webpost(peer.url(), {}, "{}", TExtraSoapConfig()), std::runtime_error);
  }
  for (const char* bad : {"", "0", "-5", "lots", "12x"}) {
    settings.setid("WebAnswerLimitMB", bad);
    EXPECT_EQ(webanswerlimitmb(), 64u) << bad;
  }
}

}  // namespace
