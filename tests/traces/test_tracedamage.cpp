// Damaged trace values (angles that cannot be read, lie outside 0 to 360 or do not rise, radii
// that cannot be read or held) are refused by the readers with their reason, reported by the
// checks and never written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/traces/omacount.h"
#include "tests/traces/omasamples.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

namespace {

constexpr const char* angleline = "Unreadable or out of range angles in the trace";
constexpr const char* radiusline = "Unreadable or out of range radii in the trace";

// An uneven right trace of 40 points as records, its radii and angles given as texts.
StringList unevenset(const std::vector<std::string>& radii, const std::vector<std::string>& angles) {
  StringList list{"REQ=FIL", "JOB=1", "TRCFMT=1;40;U;R;F"};
  for (const auto* values : {&radii, &angles}) {
    for (std::size_t i = 0; i < values->size(); i += 10) {
      std::string line = values == &radii ? "R=" : "A=";
      for (std::size_t k = i; k < i + 10 && k < values->size(); ++k) line += (k > i ? ";" : "") + (*values)[k];
      list.Add(line);
    }
  }
  return list;
}

std::vector<std::string> soundradii() {
  std::vector<std::string> r;
  for (int i = 0; i < 40; ++i) r.push_back(std::to_string(samples::ovalradius(i, 40)));
  return r;
}

std::vector<std::string> soundangles() {
  std::vector<std::string> a;
  for (int i = 0; i < 40; ++i) a.push_back(std::to_string(i * 900 + (i % 2 ? 20 : 0)));
  return a;
}

TEST(TraceDamage, RecordSetsWithDamagedValuesAreRefused) {
  struct Case {
    const char* what;
    int index;          // the value replaced, -1 for none
    bool angle;         // in the angle records, else in the radius records
    const char* value;  // "" with index -1: the sound set
    const char* line;   // the line goodtrace gives; "" for the sound set
  };
  const Case cases[] = {
      {"sound", -1, true, "", ""},
      {"angle not a number", 3, true, "nan", angleline},
      {"angle with an exponent", 3, true, "1e4", angleline},
      {"angle infinite", 3, true, "inf", angleline},
      {"angle blank", 3, true, "", angleline},
      {"angle past 360", 3, true, "72000", angleline},
      {"angle below 0", 3, true, "-9000", angleline},
      {"angle going back", 4, true, "2000", angleline},
      {"angle repeated", 4, true, "2720", angleline},
      {"radius at the 32-bit floor", 5, false, "-2147483648", radiusline},
      {"radius beyond 32 bits", 5, false, "99999999999", radiusline},
      {"radius beyond what a trace holds", 5, false, "100000000", radiusline},
      {"radius not a number", 5, false, "25x0", radiusline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> radii = soundradii(), angles = soundangles();
    if (c.index >= 0) (c.angle ? angles : radii)[static_cast<std::size_t>(c.index)] = c.value;
    const StringList list = unevenset(radii, angles);
    const bool sound = *c.line == 0;

    tradiilist t, r, l;
    bool read = false;
    ASSERT_NO_THROW(read = extractradiilistfromomalist2(t, list, &r, &l, true));
    EXPECT_EQ(read, sound);
    EXPECT_EQ(r.readcount(), 40);
    EXPECT_EQ(r.goodtrace(), sound) << r.errors.traceerrormessage;
    EXPECT_EQ(t.goodtrace(), sound) << t.errors.traceerrormessage;
    if (!sound) {
      EXPECT_NE(r.errors.traceerrormessage.find(c.line), std::string::npos) << r.errors.traceerrormessage;
      EXPECT_NE(t.errors.traceerrormessage.find(c.line), std::string::npos) << t.errors.traceerrormessage;
      // Damaged angles are not taken: the points keep even places.
      if (c.angle) {
        EXPECT_EQ(r.extractangleelement(3), 27.0);
      }
    }

    // The record set's checks.
    tomafileobj o = omatest::setfrom(list);
    const std::string message = o.goodtrace(false);
    EXPECT_EQ(message.find(sound ? "\n" : c.line) != std::string::npos, !sound) << message;
    EXPECT_EQ((o.checkvalidtrace() & 2) != 0, !sound);
    tomafileobj approved = omatest::setfrom(list);
    approved.omalist.Add("_ApprovedTrace=QZR;1");
    EXPECT_EQ(approved.goodtrace(false).empty(), sound);

    // The writers.
    StringList records;
    EXPECT_EQ(r.makeasciiradiilist(records, true), sound);
    EXPECT_EQ(records.Empty(), !sound);
    StringList written{"REQ=FIL", "JOB=1"};
    EXPECT_EQ(passradiilisttoomalist2(written, &r, &l, true), sound);
    if (!sound) {
      EXPECT_EQ(written.Lines(), (std::vector<std::string>{"REQ=FIL", "JOB=1"}));
    }
    // Conversions convert nothing and leave the records as they are.
    StringList out{"old"};
    EXPECT_EQ(o.omafileasascii(out, false, 0, true), sound);
    EXPECT_EQ(out.Lines() == list.Lines(), !sound);
    EXPECT_EQ(o.evenformat(out), sound);
    EXPECT_EQ(out.Lines() == list.Lines(), !sound);
  }
}

TEST(TraceDamage, ZDataBeyondWhatATraceHolds) {
  StringList list = samples::setof({samples::eveneye('R', 40, 40)});
  list.Add("ZFMT=1;20;E;R;F");
  list.Add("Z=10;10;10;10;10;10;10;10;10;10");
  list.Add("Z=10;10;-2147483648;10;10;10;10;10;10;10");
  tradiilist t, z, r, l, zr, zl;
  EXPECT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  bool read = true;
  ASSERT_NO_THROW(read = extractradiilistfromomalist2(z, list, &zr, &zl, false));
  EXPECT_FALSE(read);
  EXPECT_FALSE(zr.goodtrace());
  EXPECT_NE(zr.errors.traceerrormessage.find(radiusline), std::string::npos);
  tomafileobj o = omatest::setfrom(list);
  EXPECT_NE(o.goodtrace(true).find(radiusline), std::string::npos);
  StringList out;
  EXPECT_FALSE(o.evenformat(out));
  EXPECT_EQ(out.Lines(), list.Lines());
}

TEST(TraceDamage, PointTextsAndRadiiTexts) {
  // 36 points 10 degrees apart, point 4 replaced.
  auto points = [](const std::string& fourth) {
    StringList t;
    for (int i = 0; i < 36; ++i)
      t.Add(i == 4 ? fourth : tradiilist::combineangleradius(2500, i * 10.0));
    return t;
  };
  auto radii = [](const std::string& fourth) {
    std::string s;
    for (int i = 0; i < 36; ++i) s += (i ? ";" : "") + (i == 4 ? fourth : std::string("2500"));
    return s;
  };
  auto pointsastext = [&](const std::string& fourth) {
    std::string s;
    for (const auto& p : points(fourth)) s += (s.empty() ? "" : ";") + p;
    return s;
  };
  struct Case {
    const char* what;
    StringList texts;  // for load
    std::string radii; // for loadfromradiistr
    const char* line;
  };
  const std::vector<Case> cases = {
      {"sound", points(" 40.000 2500"), radii("2500"), ""},
      {"angle infinite", points("    inf 2500"), pointsastext("    inf 2500"), angleline},
      {"angle not a number", points("    nan 2500"), pointsastext("    nan 2500"), angleline},
      {"angle unreadable", points("  4x.00 2500"), pointsastext("  4x.00 2500"), angleline},
      {"angle with no field", points("        2500"), pointsastext("        2500"), angleline},
      {"angle past 360", points("720.000 2500"), pointsastext("720.000 2500"), angleline},
      {"angle below 0", points("-40.000 2500"), pointsastext("-40.000 2500"), angleline},
      {"angle too large to place", points("  1e308 2500"), "  1e308 2500;" + pointsastext(" 50.000 2500"), angleline},
      {"radius at the 32-bit floor", points(" 40.000-2147483648"), radii("-2147483648"), radiusline},
      {"radius at the 32-bit top", points(" 40.0002147483647"), radii("2147483647"), radiusline},
      {"radius unreadable", points(" 40.000 25x0"), radii("25x0"), radiusline},
      {"radius empty", points(" 40.000"), radii(""), radiusline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool sound = *c.line == 0;
    tradiilist t;
    bool loaded = false;
    ASSERT_NO_THROW(loaded = t.load(c.texts));
    EXPECT_EQ(loaded, sound);
    EXPECT_EQ(t.readcount(), 36);
    EXPECT_EQ(t.xlist.Count(), 36);
    EXPECT_EQ(t.goodtrace(), sound);
    if (!sound) {
      EXPECT_NE(t.errors.traceerrormessage.find(c.line), std::string::npos) << t.errors.traceerrormessage;
      EXPECT_EQ(t.makeradiistr(true), "");
      StringList records;
      EXPECT_FALSE(t.makeasciiradiilist(records, true));
      std::string binary = "unchanged";
      EXPECT_FALSE(t.makebinaryradiilist(binary, true));
      EXPECT_EQ(binary, "unchanged");
      // A copy and a mirror image keep the damage.
      tradiilist copy, mirror;
      copy.copyradii(t);
      mirror.mirrorshape(t);
      EXPECT_TRUE(copy.damaged());
      EXPECT_TRUE(mirror.damaged());
    }
    tradiilist s;
    loaded = !sound;
    ASSERT_NO_THROW(loaded = s.loadfromradiistr(c.radii));
    EXPECT_EQ(loaded, sound);
    EXPECT_FALSE(s.damaged() && sound);
    if (!sound) {
      EXPECT_FALSE(s.goodtrace());
      EXPECT_NE(s.errors.traceerrormessage.find(c.line), std::string::npos) << s.errors.traceerrormessage;
    }
    // The shape measures stay within their numbers.
    ASSERT_NO_THROW(s.findabed());
    ASSERT_NO_THROW((void)s.circ());
    ASSERT_NO_THROW((void)s.findradiusforangle(45));
  }
  // The difference form: a running total beyond what a trace holds, a step that is no number.
  for (const char* text : {"2500+2147483647+5", "2500+1x+5", "2500+-3"}) {
    SCOPED_TRACE(text);
    tradiilist s;
    bool loaded = true;
    ASSERT_NO_THROW(loaded = s.loadfromradiistr(text));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(s.goodtrace());
    EXPECT_NE(s.errors.traceerrormessage.find(radiusline), std::string::npos);
  }
}

}  // namespace
