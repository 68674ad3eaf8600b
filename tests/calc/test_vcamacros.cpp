/*
 * Exercises a macro table of fixed slots that turns a lens index, a material letter and a diameter
 * into a macro number. A test fills the scratch entry td first and then calls addentry, which
 * stores it in the given slot; findmacro searches the slots. Tables also go through an ini file,
 * with one section per device name, so several devices can share a file. The last test joins the
 * parts: a table read back from disk is handed to an output object, and its macro numbers take the
 * place of the job's own LMATID values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/vcamacros.h"
#include "platform/inifile.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"
#include "traces/omaoutput.h"
#include "traces/trcfmt.h"

namespace {

// The description and device name stay at their defaults; a test that needs a description sets it
// on td before calling addentry.
MacrodataDefn entry(char material, int from, int to, int macro, int dia) {
  MacrodataDefn e;
  e.Material = material;
  e.FromIndex = from;
  e.ToIndex = to;
  e.MacroNumber = macro;
  e.UptoDiameter = dia;
  return e;
}

}  // namespace

TEST(VCAMacros, NewTableMatchesNothing) {
  VCAMacroObj m;
  // A cleared slot covers only index 0 with material '\0', so 1500 with 'M' misses in every slot
  // and gives -1.
  EXPECT_EQ(m.findmacro(1500, 'M', 70), -1);
  EXPECT_EQ(m.findmacro(0, '\0', 0), 0);  // a cleared entry is material #0, range 0..0
}

// Both ends of the index range and the diameter limit are inclusive: 1600 at diameter 70 gives 12,
// while 1601 or diameter 71 gives -1. The material letter must match in case too, so 'm' does not
// find 'M'.
TEST(VCAMacros, FindMacro) {
  VCAMacroObj m;
  m.td = entry('M', 1500, 1600, 12, 70);
  m.addentry(0);
  struct Case {
    int index;
    char material;
    int dia;
    int macro;
  } cases[] = {{1600, 'M', 70, 12}, {1500, 'M', 10, 12}, {1601, 'M', 70, -1},
               {1550, 'M', 71, -1}, {1550, 'O', 65, -1}, {1550, 'm', 65, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(m.findmacro(c.index, c.material, c.dia), c.macro) << c.index << c.material << c.dia;
}

// Slot order decides, not the order of adding. At index 1550 slot 3 beats slot 7, and slot 1,
// filled last, then beats both. Its -4 comes back as stored, so a negative result does not by
// itself mean that nothing matched; only -1 is the no-match value.
TEST(VCAMacros, FirstMatchWinsEvenWhenNegative) {
  VCAMacroObj m;
  m.td = entry('O', 1400, 1700, 5, 80);
  m.addentry(3);
  m.td = entry('O', 1500, 1600, 9, 80);
  m.addentry(7);
  EXPECT_EQ(m.findmacro(1550, 'O', 60), 5);
  m.td = entry('O', 1500, 1550, -4, 80);
  m.addentry(1);
  EXPECT_EQ(m.findmacro(1550, 'O', 60), -4);
}

TEST(VCAMacros, AddAndRemoveOutOfRange) {
  VCAMacroObj m;
  m.td = entry('M', 1, 2, 3, 4);
  m.addentry(-1);
  // Valid slots are 0 to 20. An addentry outside them is ignored, which the loop below confirms by
  // finding no slot changed.
  m.addentry(21);
  for (const auto& e : m.d) EXPECT_EQ(e.MacroNumber, 0);
  m.addentry(20);
  EXPECT_EQ(m.d[20].MacroNumber, 3);
  // Removing slot 21 must not fall back to the last valid slot, so slot 20 is looked at again
  // before it is really cleared.
  m.removeentry(21);
  EXPECT_EQ(m.d[20].MacroNumber, 3);
  m.removeentry(20);
  EXPECT_EQ(m.d[20].Material, '\0');
}

// A list that is not all stored says so: a description the file cannot hold, a file that cannot
// be written.
TEST(VCAMacros, AListNotAllWrittenIsAFailure) {
  testsupport::TempDir dir;
  // A regular file stands where the second case needs a folder, so creating macros.ini below it
  // must fail.
  dir.write("plain", "a file, not a folder");
  struct failcase {
    const char* name;
    std::string description, file;
  };
  const std::vector<failcase> cases = {
      {"line break in a description", "Poly\n70", dir / "macros.ini"},
      {"folder that is a file", "Poly 70", dir / "plain/macros.ini"},
  };
  // Entry and device name are the same valid ones in both cases; only the description or the path
  // can cause the failure.
  for (const failcase& c : cases) {
    VCAMacroObj m;
    m.td = entry('M', 1500, 1600, 12, 70);
    m.td.Macrodescription = c.description;
    m.addentry(0);
    EXPECT_FALSE(m.writemacrolist(c.file, "EDGER1")) << c.name;
  }
}

TEST(VCAMacros, FileRoundTrip) {
  testsupport::TempDir dir;
  const std::string file = dir / "macros.ini";
  VCAMacroObj m;
  m.td = entry('M', 1500, 1600, 12, 70);
  m.td.Macrodescription = "Poly 70";
  m.addentry(0);
  m.td = entry('O', 1670, 1740, 31, 65);
  // The last slot is used so that a loop stopping one short, in writing or reading, would show up.
  m.addentry(20);
  ASSERT_TRUE(m.writemacrolist(file, "EDGER1"));
  // Another device in the same file stays apart.
  VCAMacroObj other;
  // The second write must replace only its own section; if it rewrote the whole file, the EDGER1
  // checks below would fail.
  other.td = entry('O', 1, 2, 99, 3);
  other.addentry(0);
  ASSERT_TRUE(other.writemacrolist(file, "EDGER2"));

  VCAMacroObj back;
  back.readmacrolist(file, "EDGER1");
  // Comparing every slot also proves that unused ones come back blank and not filled with
  // leftovers.
  for (int i = 0; i < VCAMacroObj::entrycount; ++i) {
    EXPECT_EQ(back.d[i].Material, m.d[i].Material) << i;
    EXPECT_EQ(back.d[i].FromIndex, m.d[i].FromIndex) << i;
    EXPECT_EQ(back.d[i].ToIndex, m.d[i].ToIndex) << i;
    EXPECT_EQ(back.d[i].MacroNumber, m.d[i].MacroNumber) << i;
    EXPECT_EQ(back.d[i].UptoDiameter, m.d[i].UptoDiameter) << i;
    EXPECT_EQ(back.d[i].Macrodescription, m.d[i].Macrodescription) << i;
    // Reading stamps the device name on empty slots as well as filled ones.
    EXPECT_EQ(back.d[i].VCADeviceName, "EDGER1");
  }
  const platform::IniFile ini(file);
  EXPECT_EQ(ini.ReadString("EDGER1", "Material0", "x"), "M");
  // An empty result instead of the default "x" shows that unused slots are written too, with a
  // blank material.
  EXPECT_EQ(ini.ReadString("EDGER1", "Material1", "x"), "");
  EXPECT_EQ(ini.ReadString("EDGER1", "ToDiameter20", ""), "65");
  EXPECT_EQ(ini.ReadString("EDGER2", "MacroNumber0", ""), "99");
}

// A missing file and a missing section behave differently: the first leaves the table untouched,
// the second clears every slot and still stamps the requested device name.
TEST(VCAMacros, ReadMissingFileOrSection) {
  testsupport::TempDir dir;
  VCAMacroObj m;
  m.td = entry('M', 1500, 1600, 12, 70);
  m.addentry(2);
  m.readmacrolist(dir / "none.ini", "EDGER1");
  EXPECT_EQ(m.d[2].MacroNumber, 12);  // a missing file keeps the table

  const std::string file = dir.write("macros.ini", "[OTHER]\r\nMaterial0=M\r\nMacroNumber0=7\r\n"
                                                   "[EDGER1]\r\nMaterial4=O\r\nFromIndex4=abc\r\n");
  m.readmacrolist(file, "NOSUCH");
  for (const auto& e : m.d) {
    EXPECT_EQ(e.MacroNumber, 0);
    EXPECT_EQ(e.VCADeviceName, "NOSUCH");
  }
  m.readmacrolist(file, "EDGER1");
  EXPECT_EQ(m.d[4].Material, 'O');
  EXPECT_EQ(m.d[4].FromIndex, 0);  // not a number
}

// Traces a job through the table. Index 1.59 falls in the range 1500..1600 as 1590, and diameter
// 65 is under the limit of 70. Material type 3 on the right takes the 'M' entry and gives 12, type
// 1 on the left takes the 'O' entry and gives 14, so the job's A;B becomes 12;14.
TEST(VCAMacros, DeviceOutputTakesTheTable) {
  testsupport::TempDir dir;
  VCAMacroObj table;
  table.td = entry('M', 1500, 1600, 12, 70);
  table.addentry(0);
  table.td = entry('O', 1500, 1600, 14, 70);
  table.addentry(1);
  ASSERT_TRUE(table.writemacrolist(dir / "macros.ini", "EDGER"));

  tomaoutputobj out;
  auto device = std::make_unique<VCAMacroObj>();
  device->readmacrolist(dir / "macros.ini", "EDGER");
  // The output object takes over the table here; device must not be used after the move.
  out.UseMacroObj = std::move(device);
  out.UseDefaultLMatid = false;
  ttrcfmtsetting tf, zf;
  tf.decodetrcfmtstr("1;400;E;R;F");
  StringList tags;
  // Naming only LMATID in the tag list keeps the job's other labels out of the expected output.
  tags.Add("LMATID");
  out.setoutput(&tf, &zf, false, false, &tags);
  tomafileobj job;
  job.omalist.Assign(StringList{"REQ=FIL", "SPH=1;1", "LMATTYPE=3;1", "LIND=1.59;1.59",
                                "DIA=65;65", "LMATID=A;B"});
  StringList lines;
  job.createoutputfile(out, lines);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"DO=B", "LMATID=12;14"}));
}
