// The trace of an XFR order: the T, U, V and W records written from an uneven, off-centre
// trace (re-sampled to 128 points and centred), and the radii text read back from them, byte
// for byte against a golden file.
#include <gtest/gtest.h>

#include <string>

#include "base/qzrtypes.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "supplier/qzrxfr.h"
#include "tests/support/tempdir.h"
#include "tests/support/uneventrace.h"
#include "traces/radiilist.h"

namespace {

std::string tracelines(const std::string& bytes) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2) {
    const std::string l = bytes.substr(start, at - start);
    if (l.size() > 6 && (l[6] == 'T' || l[6] == 'U' || l[6] == 'V' || l[6] == 'W')) out += l + "\r\n";
  }
  return out;
}

}  // namespace

TEST(XfrTrace, UnevenTraceRecordsAndReadBack) {
  // The clock and the waits, given back as they were when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30))};
  platform::scopedprovider<std::function<void(int)>> sleeper{xfrsleeper(), [](int) {}};
  testsupport::TempDir dir;
  tQZRDatadefn O;
  edidefn r;
  r.cusno = "C1";
  r.ordno = "777";
  r.refer = "JOB777";
  r.ordtype = 'G';
  r.rightedi.lenscode = "SV15";
  O.inp.shapesource = "2";
  testsupport::makeuneventrace(*O.inpshapelist);
  std::string step;
  std::string name = dir / "trace.xfr";
  writexfrfile(r, O, "1", step, name);
  const std::string records = tracelines(testsupport::TempDir::read(name));
  thashedlist v;
  xfrtovalues(name, &v);
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 4);
  testsupport::expectgolden("supplier/data/uneventrace-tw.xfr", records + v.Values("SHAPE") + "\r\n");
}
