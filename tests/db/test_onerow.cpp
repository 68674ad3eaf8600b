// What a table's user sees when a record written or deleted through a selection without its
// key would reach more rows than the one read: the write fails naming the table and the count,
// and the server keeps every row.
#include <gtest/gtest.h>

#include "db/mysqljartable.h"
#include "tests/db/dbtest.h"

namespace {

class OneRowTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    // 'box' and 'BOX ' are one text under latin1_swedish_ci; the key is not selected.
    conn.Execute("CREATE TABLE nk (id INT PRIMARY KEY, name VARCHAR(10), qty INT) "
                 "CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    conn.Execute("INSERT INTO nk VALUES (1, 'box', 5), (2, 'BOX ', 5), (3, 'b\xC3\xB6x', 5)");
  }
  std::string rows() {
    const auto r = conn.Query("SELECT GROUP_CONCAT(id, ':', qty ORDER BY id) FROM nk");
    return r.Text(0, 0);
  }
};

TEST_F(OneRowTest, AWriteOrDeleteThatWouldReachTwoRowsFailsAndChangesNothing) {
  struct Case {
    const char* name;
    bool deleting;
    bool discarderrors;
  };
  const Case cases[] = {
      {"written", false, false},
      {"written, discarding", false, true},
      {"deleted", true, false},
      {"deleted, discarding", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmysqljartable t;
    ASSERT_TRUE(t.open(dbname, "nk", 0));
    t.discarderrors = c.discarderrors;
    ASSERT_TRUE(t.runsql("SELECT name, qty FROM nk WHERE id = 1"));
    ASSERT_EQ(t.numberofrecords(), 1);
    globaljarerror->clearerror();
    bool ok;
    if (c.deleting) {
      ok = t.deleterecord();
    } else {
      ASSERT_TRUE(t.readrecord());
      ASSERT_TRUE(t.setupdatemode(true));
      t.fieldvalues.Put(1, "6");
      ok = t.writerecord();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(globaljarerror->errorcode, 11);
    const std::string what = c.deleting ? "deletion" : "update";
    EXPECT_EQ(globaljarerror->errormess,
              "Apply updates error 1: 0 The " + what +
                  " of one row reached 2 rows of table nk; it is undone and refused");
    EXPECT_EQ(rows(), "1:5,2:5,3:5");
    // Refused for good: the change is cancelled, discarding or not.
    EXPECT_FALSE(t.UpdatesPending());
    t.close();
    EXPECT_EQ(rows(), "1:5,2:5,3:5");
  }
}

}  // namespace
