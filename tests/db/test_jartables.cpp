// The session, the error object and the record buffer of the base table, without a server.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "db/jartables.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "tests/db/dbtest.h"

namespace {

// A base table standing open with the given values (the base holds no rows of its own).
struct OpenBuffer : tjartable {
  explicit OpenBuffer(std::initializer_list<std::string> values) {
    // Marks the table open by hand. Without it the getters and putfield refuse with error 7 before
    // they look at the buffer.
    inuse = true;
    for (const auto& v : values) fieldvalues.Add(v);
  }
};

class JarTablesTest : public ::testing::Test {
 protected:
  dbtest::LayerControl layer;
};

TEST_F(JarTablesTest, ErrorKeepsTheFirstFailureAndTheNewestMessage) {
  tjarerror& e = *globaljarerror;
  EXPECT_TRUE(jarok());
  layer.mark();
  // errorcode and errormess hold the first failure until clearerror, while lasterror follows the
  // newest. So after 7 and then 9 the code is still 7, and the second log line carries 7 too.
  e.seterror(7, "Table is not active");
  e.seterror(9, "Error in Put field 4 x");
  EXPECT_FALSE(jarok());
  EXPECT_FALSE(e.pp());
  EXPECT_EQ(e.errorcode, 7);
  EXPECT_EQ(e.errormess, "Table is not active");
  EXPECT_EQ(e.lasterror(), "Error in Put field 4 x");
  // Each failure is logged with the code that is kept.
  EXPECT_EQ(layer.newlog(), (std::vector<std::string>{"7 Table is not active", "7 Error in Put field 4 x"}));
  e.clearerror();
  EXPECT_TRUE(jarok());
  EXPECT_EQ(e.errorcode, 0);
  EXPECT_EQ(e.errormess, "");
  // A success after the clear shows no earlier call's reason.
  EXPECT_EQ(e.lasterror(), "");
}

// The server's number of a failure travels with it: with the kept first failure and with the
// newest one, so a caller decides on the failure it just met.
TEST_F(JarTablesTest, ErrorKeepsTheServersNumbersBesideTheMessages) {
  tjarerror& e = *globaljarerror;
  e.seterror(17, "SQL Error Lost connection to server during query", 2013);
  e.seterror(11, "Apply updates error 1: 1062 Duplicate entry", 1062);
  // This failure comes without a server number, so lastsqlerrno falls to 0 instead of keeping
  // 1062. sqlerrno stays with the first failure's 2013.
  e.seterror(9, "Error in Put field 4 x");
  EXPECT_EQ(e.errorcode, 17);
  EXPECT_EQ(e.sqlerrno, 2013);
  EXPECT_EQ(e.lastsqlerrno, 0);
  e.clearerror();
  EXPECT_EQ(e.sqlerrno, 0);
  EXPECT_EQ(e.lastsqlerrno, 0);
  e.seterror(11, "Apply updates error 1: 1062 Duplicate entry", 1062);
  EXPECT_EQ(e.sqlerrno, 1062);
  EXPECT_EQ(e.lastsqlerrno, 1062);
  EXPECT_EQ(e.errormess, "Apply updates error 1: 1062 Duplicate entry");
}

TEST_F(JarTablesTest, CursorNotReturnedSetsTheCodeButNeverTheLastMessage) {
  tjarerror& e = *globaljarerror;
  e.seterror(17, "orders SQL Error cursor NOT returned from query");
  EXPECT_EQ(e.errorcode, 17);
  EXPECT_EQ(e.errormess, "orders SQL Error cursor NOT returned from query");
  // This message is kept as the first failure but is held back from lasterrormess, which stays
  // empty here and keeps "earlier" further down.
  EXPECT_EQ(e.lasterrormess, "");
  e.seterror(8, "earlier");
  e.seterror(17, "orders SQL Error cursor NOT returned from query");
  EXPECT_EQ(e.lasterrormess, "earlier");
}

TEST_F(JarTablesTest, JarokWithoutAnErrorObjectIsTrue) {
  // The global is put back at the end because the tests share it. The check between is an EXPECT,
  // which goes on after a failure, so the pointer is restored either way.
  tjarerror* saved = globaljarerror;
  globaljarerror = nullptr;
  EXPECT_TRUE(jarok());
  globaljarerror = saved;
}

TEST_F(JarTablesTest, TypedGettersReadTheBuffer) {
  // The getters below address these texts by position, counted from 0. Position 0 is the empty
  // text, for which the getters differ.
  OpenBuffer t{"", "0", "N", "  42 ", "abc", "9000000000", "3,25", "-7", "70000", "é"};
  EXPECT_TRUE(t.getfieldasbool(0));   // an empty Boolean column reads true
  EXPECT_FALSE(t.getfieldassetbool(0));
  EXPECT_FALSE(t.getfieldasbool(1));
  EXPECT_FALSE(t.getfieldassetbool(1));
  // Text other than "0" counts as true, so even "N" does. The two Boolean getters part only on the
  // empty text: getfieldasbool says true, getfieldassetbool false.
  EXPECT_TRUE(t.getfieldasbool(2));
  EXPECT_TRUE(t.getfieldassetbool(2));
  // Spaces around a number are ignored, and text that is no number reads as 0.
  EXPECT_EQ(t.getfieldasint(3), 42);
  EXPECT_EQ(t.getfieldasint(4), 0);
  EXPECT_EQ(t.getfieldasint64(5), INT64_C(9000000000));
  EXPECT_EQ(t.getfieldasint64(4), 0);
  // A decimal comma is accepted: "3,25" gives 3.25.
  EXPECT_DOUBLE_EQ(t.getfieldasreal(6), 3.25);
  EXPECT_DOUBLE_EQ(t.getfieldasreal(4), 0.0);
  EXPECT_EQ(t.getfieldasshort(7), -7);
  // An empty field gives the lowest short, not 0, so callers can meet -32768 for a column without
  // a value.
  EXPECT_EQ(t.getfieldasshort(0), -32768);
  // 70000 is above 32767, the largest short, and is refused with an exception instead of being
  // wrapped round.
  EXPECT_THROW(t.getfieldasshort(8), std::out_of_range);
  EXPECT_EQ(t.getfieldaschar(4), u'a');
  EXPECT_EQ(t.getfieldaschar(0), u'\0');
  EXPECT_EQ(t.getfieldaschar(9), u'\u00e9');
  // The buffer holds é as two UTF-8 bytes; the ansi getters return it as the single byte E9.
  EXPECT_EQ(t.getfieldasansi(9), "\xe9");
  EXPECT_EQ(t.getfieldasansichar(9), '\xe9');
  // The fallbacks above, such as 0 for "abc", leave the error object untouched, so a caller cannot
  // learn of them through jarok.
  EXPECT_TRUE(jarok());
}

TEST_F(JarTablesTest, FieldNumbersOutsideTheBufferReadEmpty) {
  OpenBuffer t{"a", "b"};
  // A position outside the buffer reads as empty and is no error; a closed table also reads as
  // empty but sets error 7.
  EXPECT_EQ(t.getfield(-1), "");
  EXPECT_EQ(t.getfield(2), "");
  EXPECT_TRUE(jarok());
  t.inuse = false;
  EXPECT_EQ(t.getfield(0), "");
  EXPECT_EQ(globaljarerror->errorcode, 7);
  EXPECT_EQ(globaljarerror->errormess, "Table is not active");
  // Needed because the first code is kept: without the clear, the 7 seen after putfield could
  // still be the one from getfield.
  globaljarerror->clearerror();
  EXPECT_FALSE(t.putfield(0, "x"));
  EXPECT_EQ(globaljarerror->errorcode, 7);
}

TEST_F(JarTablesTest, PutFieldReplacesAppendsOrFailsWithError9) {
  OpenBuffer t{"a", "b"};
  EXPECT_TRUE(t.putfield(1, "B"));
  EXPECT_TRUE(t.putfield(2, "c"));  // the count: appended
  EXPECT_EQ(t.fieldvalues.Lines(), (std::vector<std::string>{"a", "B", "c"}));
  // Positions 0 to the count can be written. The append above made the count 3, so 4 would leave a
  // gap and is refused.
  EXPECT_FALSE(t.putfield(4, "far"));
  EXPECT_EQ(globaljarerror->errorcode, 9);
  EXPECT_EQ(globaljarerror->errormess, "Error in Put field 4 far");
  EXPECT_FALSE(t.putfield(-1, "neg"));
  // The kept message is still that of field 4, so the second failure can be seen only in
  // lasterrormess.
  EXPECT_EQ(globaljarerror->lasterrormess, "Error in Put field -1 neg");
}

TEST_F(JarTablesTest, TypedSettersWriteTheTablesTexts) {
  OpenBuffer t{"", "", "", "", "", "", "", "", ""};
  // Reals are stored with two decimals, so 3.14159 becomes "3.14" and the rest is lost from the
  // buffer. Booleans become "1" and "0".
  t.putfieldasreal(0, 3.14159);
  t.putfieldasreal(1, 2.0);
  t.putfieldasbool(2, true);
  t.putfieldasbool(3, false);
  t.putfieldasint64(4, INT64_C(-9000000000));
  t.putfieldasshort(5, -12);
  t.putfieldaschar(6, u'\u00a3');
  // The single byte A3 goes in and is stored as the UTF-8 pound sign, the reverse of what the ansi
  // getters do.
  t.putfieldasansi(7, "\xa3x");
  t.putfieldasint(8, 12);
  EXPECT_EQ(t.fieldvalues.Lines(),
            (std::vector<std::string>{"3.14", "2.00", "1", "0", "-9000000000", "-12", "£", "£x", "12"}));
}

TEST_F(JarTablesTest, SetKeysFillsTheKeyListInOrder) {
  OpenBuffer t{};
  t.setkeys("a", "b", "c", "d", "e");
  EXPECT_EQ(t.keylist.Count(), 5);
  // setkeys starts the list afresh, so two keys remain here and not seven.
  t.setkeys("z", "y");
  EXPECT_EQ(t.keylist.Lines(), (std::vector<std::string>{"z", "y"}));
  EXPECT_TRUE(t.searchkey(0));
  // Two keys are there already, so seven more make nine, one above the limit.
  for (int i = 0; i < 7; ++i) t.keylist.Add("k");
  EXPECT_FALSE(t.searchkey(0));  // more than eight keys
}

TEST_F(JarTablesTest, OpenAndCloseOfTheBaseTableAreLogged) {
  tjartable t;
  layer.mark();
  EXPECT_TRUE(t.open("lab", "orders"));
  // Added after the opening so that close has a field name to clear.
  t.fieldnames.Add("x");
  t.close();
  EXPECT_EQ(layer.newlog(), (std::vector<std::string>{"Open lab orders", "Close orders"}));
  EXPECT_EQ(t.fieldnames.Count(), 0);
  EXPECT_FALSE(t.inuse);
}

TEST_F(JarTablesTest, FindDatabaseTakesTheLaterOfTwoAndComparesExactly) {
  tjardatabase first, second, other;
  first.databasename = "lab";
  second.databasename = "lab";
  other.databasename = "Lab2";
  globaljarsession->adddatabase(&first, 'M');
  globaljarsession->adddatabase(&other, 'M');
  globaljarsession->adddatabase(&second, 'M');
  // Both carry the name "lab", and the one registered last wins, even though another database was
  // added in between.
  EXPECT_EQ(globaljarsession->finddatabase("lab"), &second);
  EXPECT_EQ(globaljarsession->finddatabase("LAB"), nullptr);
  EXPECT_EQ(globaljarsession->finddatabase("lab2"), nullptr);
  EXPECT_EQ(globaljarsession->finddatabase("Lab2"), &other);
  // Bare databases are not MySQL databases: removedatabase leaves them.
  globaljarsession->removedatabase(&second);
  EXPECT_TRUE(globaljarsession->isregistered(&second));
  // The databases are locals of this test, and the session holds pointers to them. As
  // removedatabase leaves them in place, they are taken out by hand before those pointers dangle.
  auto& list = globaljarsession->jardatabaselist;
  for (auto* d : {&first, &second, &other})
    std::erase_if(list, [&](const tjardatabaseentry& e) { return e.database == d; });
}

TEST_F(JarTablesTest, TablesRegisterWithTheirDatabase) {
  tjardatabase d;
  tjartable a, b;
  a.tablename = "a";
  b.tablename = "b";
  d.tableadd(&a);
  d.tableadd(&b);
  d.tablefree(&a);
  // Removing a table a second time must leave the other entry alone, so b is still the one left.
  d.tablefree(&a);  // absent: nothing
  ASSERT_EQ(d.jartableslist.size(), 1u);
  EXPECT_EQ(d.jartableslist[0].name, "b");
  EXPECT_TRUE(d.opened());
}

TEST_F(JarTablesTest, LegacyTablesNeverOpen) {
  tdrsjartable t;
  // An old error is planted so that the clearing by open can be seen, although open itself returns
  // false.
  globaljarerror->seterror(8, "old");
  EXPECT_FALSE(t.open("db", "t", 0));
  EXPECT_TRUE(jarok());  // open clears the error
  EXPECT_FALSE(t.gotofirst());
  EXPECT_FALSE(t.readrecord());
  // Unlike the moves and reads around it, addrecord answers true on a table that never opened, so
  // its result does not prove that a row was stored.
  EXPECT_TRUE(t.addrecord());
  EXPECT_FALSE(t.refresh());
  EXPECT_EQ(t.numberofrecords(), 0);
  EXPECT_TRUE(t.paradoxformat);
  // With inuse set by hand gotofirst reports success, but gotonext still says false, so a loop
  // over the rows ends after one pass.
  t.inuse = true;
  EXPECT_TRUE(t.gotofirst());
  EXPECT_FALSE(t.gotonext());
  EXPECT_TRUE(t.searchkey());
}

TEST_F(JarTablesTest, LegacySessionReadsTheNetworkStateFile) {
  const std::string folder = layer.temp.mkdir("net");
  // The second line gives the lock path and the third the user name. A backslash is added to the
  // path, even to one written with forward slashes.
  layer.temp.write("net/netstate.on", "first\r\n/srv/locks\r\nanna\r\n");
  // Must be set before createbdesession, which takes the folder of the state file from this
  // variable.
  platform::setenvironment("DRSNET", folder);
  tjarsession session;
  session.createbdesession();
  EXPECT_TRUE(session.bdeactive);
  EXPECT_EQ(session.netstateonpath, folder);
  EXPECT_EQ(session.pdoxlockpath, "/srv/locks\\");
  EXPECT_EQ(session.pdoxusername, "anna");
  EXPECT_EQ(session.loglist.Lines().back(), "bde active " + folder);
  session.closebdesession();
  EXPECT_FALSE(session.bdeactive);
  EXPECT_EQ(session.loglist.Lines().back(), "bde closed");
  ::unsetenv("DRSNET");
}

TEST_F(JarTablesTest, SessionLogGoesToMemoryOnly) {
  tjarsession session;
  session.log("one");
  session.writetolog = true;  // the file was never opened: nothing is written, nothing fails
  session.log("two");
  EXPECT_EQ(session.loglist.Lines(), (std::vector<std::string>{"one", "two"}));
  // Closing also switches writetolog off, even though no file was ever opened.
  session.closelogfile();
  EXPECT_FALSE(session.writetolog);
}

TEST_F(JarTablesTest, WaitsAndRandomNumbersAreTheTestsOwn) {
  // The wait is recorded in layer.sleeps, so the test can check the length asked for.
  jarsleep(250);
  EXPECT_EQ(layer.sleeps, std::vector<int>{250});
  EXPECT_EQ(jarrandom(2000), 0);
  // Returns a number beyond the bound on purpose: for 10 it gives 15, which jarrandom brings down
  // to 9, the highest number allowed.
  platform::scopedprovider<jarrandomfunction> random{jarrandomslot(), [](int below) { return below + 5; }};
  EXPECT_EQ(jarrandom(10), 9);  // kept below the bound
  // Without a provider the numbers are no longer fixed, so the loop checks just the range, 0 to 2
  // for a bound of 3.
  random.set(nullptr);
  for (int i = 0; i < 20; ++i) {
    const int r = jarrandom(3);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 3);
  }
}

}  // namespace
