// The OPC code table on the real server: both cursors, the exact lookup with its query as
// second try, the lens prefix and the code lists, with codes holding quotes and wildcards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "tables/zyinvopc.h"
#include "tests/tables/apptablestest.h"
#include "tests/support/endsession.h"

namespace {

class InvOpcTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
    p = std::make_unique<tzyinvOPC>();
    ASSERT_TRUE(p->createinvopctable(*db));
    ASSERT_TRUE(p->openprimary(dbname)) << globaljarerror->errormess;
    for (const auto& [opc, key] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ABC", "L-SV150-1"}, {"A1", "L-SV150-2"}, {"B2", "F-FR1"}, {"Q\"T", "L-SV1%"},
             {"P%", "L-SV1_X"}, {"P_", "L-SV1Y"}}) {
      p->cleardata();
      p->d.OPCcode = opc;
      p->d.OPCForm = key[0];
      p->d.InvheaderKey = key;
      p->d.OPCSource = "import";
      ASSERT_TRUE(p->adddata()) << opc;
    }
  }
  void TearDown() override {
    p.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  // The record of a lens code linked to key.
  void fill(const std::string& opc, const std::string& key) {
    p->cleardata();
    p->d.OPCcode = opc;
    p->d.OPCForm = u'L';
    p->d.InvheaderKey = key;
    p->d.OPCSource = "src";
  }
  bool addcode(const std::string& opc, const std::string& key) {
    fill(opc, key);
    return p->adddata();
  }
  std::string keyval(const std::string& opc) {
    return one("SELECT Keyval FROM inv_opc WHERE OPC = " + q(opc));
  }
  static StringList list(std::initializer_list<const char*> items) {
    StringList l;
    for (const char* s : items) l.Add(s);
    return l;
  }
  std::unique_ptr<tzyinvOPC> p;
};

TEST_F(InvOpcTest, CreatedWithItsKeyAndIndex) {
  EXPECT_EQ(columncount("inv_opc"), 4);
  const std::string l = layout("inv_opc");
  EXPECT_NE(l.find("OPC varchar(20);"), std::string::npos) << l;
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=" +
                q(dbname) + " AND TABLE_NAME='inv_opc' AND INDEX_NAME='Index 2'"),
            "1");
  p->close();
  ASSERT_TRUE(p->createinvopctable(*db));
  ASSERT_TRUE(p->openprimary(dbname));
  EXPECT_EQ(layout("inv_opc"), l);
}

TEST_F(InvOpcTest, OpensReportTheOpenState) {
  tzyinvOPC missing;
  EXPECT_FALSE(missing.openprimary(dbname + "_none"));
  EXPECT_FALSE(missing.opensecondary(dbname + "_none"));
  tzyinvOPC second;
  EXPECT_TRUE(second.opensecondary(dbname));
  EXPECT_EQ(second.limitcount, -1);
  EXPECT_EQ(second.findOPCcode("f-fr1"), "B2");
  EXPECT_EQ(second.findOPCcode("L-NONE"), "");
}

TEST_F(InvOpcTest, LookupsByTrimmedKeyAndExactText) {
  EXPECT_EQ(p->findinvencodeforopc(" abc "), "L-SV150-1");
  EXPECT_EQ(p->readinvencode(" abc "), "");
  EXPECT_EQ(p->readinvencode("ABC"), "L-SV150-1");
  EXPECT_EQ(p->readinvencode("Q\"T"), "L-SV1%");
  EXPECT_EQ(p->findinvencodeforopc("NONE"), "");
  EXPECT_EQ(p->readinvencode("NONE"), "");
}

TEST_F(InvOpcTest, LensPrefixMatchesWildcardsLiterally) {
  ASSERT_TRUE(p->readopcforlens("SV150", "L"));
  EXPECT_EQ(p->numberofrecords(), 2);
  ASSERT_TRUE(p->readopcforlens("SV1%", ""));  // "-SV1%" begins no key
  EXPECT_EQ(p->numberofrecords(), 0);
  ASSERT_TRUE(p->readopcforlens("SV1_", "L"));
  EXPECT_EQ(p->numberofrecords(), 1);
  EXPECT_FALSE(p->readopcforlenscode("SV150", "65", "-1.00", "0"));
}

TEST_F(InvOpcTest, ListsQuotedAndEmpty) {
  struct Case {
    StringList codes;
    bool byopc;
    int rows;
  };
  const Case cases[] = {
      {list({"A1", "B2"}), true, 2},
      {list({"\"A1\"", "P%"}), true, 2},
      {list({"Q\"T", "P_", "X"}), true, 2},
      {list({"P"}), true, 0},
      {list({}), true, 0},
      {list({"L-SV1%", "F-FR1", "L-SV1_X"}), false, 3},
      {list({"L-SV1"}), false, 0},
      {list({}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes.Text());
    EXPECT_EQ(c.byopc ? p->readopcs(c.codes) : p->readopcfromlist(c.codes), c.rows);
  }
  EXPECT_EQ(p->readallopcrecords(), 6);
}

// A code another workstation added after the cursor loaded its rows: the add is refused by the
// server as a duplicate, resolved on the server, and never left waiting; ten more changes
// behind it, one at a time or batched, are all stored.
TEST_F(InvOpcTest, RefusedDuplicateAddThenTenMoreChanges) {
  for (const int batch : {0, 25}) {
    SCOPED_TRACE(batch);
    conn.Execute("DELETE FROM inv_opc WHERE OPC LIKE 'N%'");
    ASSERT_TRUE(p->loadall());
    conn.Execute("INSERT INTO inv_opc VALUES ('N555', 'L', 'L-OTHER', 'y')");
    p->flushcount = batch;
    const int resolved = p->duplicatesresolved;
    EXPECT_TRUE(addcode("N555", "L-NEW"));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(addcode("N60" + std::to_string(i), "L-N" + std::to_string(i)));
    EXPECT_TRUE(p->forceflush()) << p->lasterrmess();
    EXPECT_FALSE(p->UpdatesPending());
    EXPECT_EQ(p->duplicatesresolved, resolved + 1);
    EXPECT_EQ(count("inv_opc", "OPC LIKE 'N%'"), 11);
    EXPECT_EQ(one("SELECT CONCAT_WS(' ', Form, Keyval, Source) FROM inv_opc WHERE OPC = 'N555'"), "L L-NEW src");
    EXPECT_EQ(one("SELECT Keyval FROM inv_opc WHERE OPC = 'N609'"), "L-N9");
    p->flushcount = 0;
  }
}

TEST_F(InvOpcTest, FailedAddReturnsFalse) {
  p->cleardata();
  p->d.OPCcode = "A1";
  EXPECT_FALSE(p->adddata());
}

// A refused add whose resolution the server undoes: a deadlock with another workstation undoes
// the apply's own transaction and the apply is redone whole once the other has finished, each
// change stored once; a lock waited for in vain (the other holds it throughout) ends the
// apply failed, the add before it in the batch not reported stored while the server does not
// hold it, and both changes wait for the next flush.
TEST_F(InvOpcTest, ResolutionTheServerUndoesLeavesEveryChangePending) {
  conn.Execute("CREATE TABLE heavier (n INT) ENGINE=InnoDB");
  for (const int code : {platform::SqlErrDeadlock, platform::SqlErrLockWaitTimeout}) {
    SCOPED_TRACE(code);
    conn.Execute("DELETE FROM inv_opc WHERE OPC LIKE 'D%'");
    ASSERT_TRUE(p->loadall());
    conn.Execute("INSERT INTO inv_opc VALUES ('D2', 'L', 'L-OTHER', 'y')");
    p->flushcount = 25;
    const int dropped = p->duplicatesdropped, resolved = p->duplicatesresolved;
    EXPECT_TRUE(addcode("D1", "L-D1"));
    EXPECT_TRUE(addcode("D2", "L-D2"));  // the server refuses it only when it is applied

    // The other workstation holds D2 under a shared lock, in a transaction that has written
    // more than the apply will have (the server undoes the smaller one of a deadlock).
    platform::SqlConnection other;
    other.Connect(otherparams(true));
    other.Execute("START TRANSACTION");
    for (int i = 0; i < 20; ++i) other.Execute("INSERT INTO heavier VALUES (" + std::to_string(i) + ")");
    other.Query("SELECT * FROM inv_opc WHERE OPC = 'D2' LOCK IN SHARE MODE");
    platform::SqlConnection* mine = p->cds->Connection();
    std::thread closer;
    if (code == platform::SqlErrDeadlock) {
      // Once the resolution waits for D2, the other workstation asks for D1, which the apply
      // has just written: each waits for the other.
      const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE " +
                                  std::string("'%FOR UPDATE' AND ID = ") +
                                  platform::sql::num(static_cast<std::int64_t>(mine->ThreadId()));
      closer = std::thread([&other, waiting] {
        for (int i = 0; i < 2000 && other.Query(waiting).Text(0, 0) != "1"; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        try {
          other.Query("SELECT * FROM inv_opc WHERE OPC = 'D1' FOR UPDATE");
          // The apply was the one undone: the other workstation finishes, the redo goes on.
          other.Execute("ROLLBACK");
        } catch (const platform::SqlError&) {
          // The server may pick this side; the apply goes on then.
        }
      });
    } else {
      mine->Execute("SET SESSION innodb_lock_wait_timeout = 1");
    }
    const bool flushed = p->forceflush();
    if (closer.joinable()) closer.join();
    if (code == platform::SqlErrDeadlock) {
      EXPECT_TRUE(flushed) << p->lasterrmess();
      EXPECT_EQ(p->cds->ChangeCount(), 0);
      EXPECT_EQ(count("inv_opc", "OPC = 'D1'"), 1);
      EXPECT_EQ(keyval("D1"), "L-D1");
      EXPECT_EQ(keyval("D2"), "L-D2");
      EXPECT_EQ(p->duplicatesresolved, resolved + 1);
      EXPECT_EQ(p->duplicatesdropped, dropped);
      other.Execute("ROLLBACK");
      other.Close();
      p->flushcount = 0;
      continue;
    }
    EXPECT_FALSE(flushed);
    EXPECT_EQ(p->applyerrno, code) << p->applyerrmess;
    EXPECT_EQ(p->cds->ChangeCount(), 2);
    EXPECT_EQ(count("inv_opc", "OPC = 'D1'"), 0);
    EXPECT_EQ(keyval("D2"), "L-OTHER");
    EXPECT_EQ(p->duplicatesdropped, dropped);  // nothing dropped
    other.Execute("ROLLBACK");
    other.Close();
    if (code == platform::SqlErrLockWaitTimeout) mine->Execute("SET SESSION innodb_lock_wait_timeout = 50");

    // The next flush stores both.
    EXPECT_TRUE(p->forceflush()) << p->lasterrmess();
    EXPECT_EQ(p->cds->ChangeCount(), 0);
    EXPECT_EQ(keyval("D1"), "L-D1");
    EXPECT_EQ(keyval("D2"), "L-D2");
    EXPECT_EQ(p->duplicatesresolved, resolved + 1);
    p->flushcount = 0;
  }
}

// The resolution inside a transaction its caller opened: the transaction is the caller's, and
// nothing is held inside it, whatever the table's flushcount: the add is written (and its
// duplicate resolved) as it is made. A lock wait fails the add, with the change cancelled and
// the caller's earlier write still in its transaction (nothing rolled back), so the add made
// again and the caller's COMMIT store both; a session lost at the resolution fails the add and
// the caller's COMMIT.
TEST_F(InvOpcTest, ResolutionInsideACallersTransactionLeavesItToTheCaller) {
  platform::SqlConnection killer;
  killer.Connect(otherparams(true));
  struct Case {
    const char* name;
    bool lockwait;  // else the session is killed at the resolution's locking read
  };
  const Case cases[] = {{"a lock wait on the row", true}, {"the session lost", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mineopc = "C" + std::to_string(n), dup = "E" + std::to_string(n);
    ++n;
    conn.Execute("INSERT INTO inv_opc VALUES (" + q(dup) + ", 'L', 'L-OTHER', 'y')");
    platform::SqlConnection* mine = p->cds->Connection();
    if (c.lockwait) mine->Execute("SET SESSION innodb_lock_wait_timeout = 1");
    p->flushcount = 25;
    platform::SqlConnection other;
    bool killed = false;
    if (c.lockwait) {
      other.Connect(otherparams(true));
      other.Execute("START TRANSACTION");
      other.Query("SELECT * FROM inv_opc WHERE OPC = " + q(dup) + " FOR UPDATE");
    } else {
      mine->SetTracer([&](const std::string& text) {
        if (!killed && text.rfind("SELECT `OPC` FROM", 0) == 0) {
          killed = true;
          killer.Execute("KILL " + platform::sql::num(static_cast<std::int64_t>(mine->ThreadId())));
        }
      });
    }
    mine->Execute("START TRANSACTION");
    mine->Execute("INSERT INTO inv_opc VALUES (" + q(mineopc) + ", 'L', 'L-MINE', 'caller')");
    EXPECT_FALSE(addcode(dup, "L-NEW"));
    mine->SetTracer(nullptr);
    EXPECT_FALSE(p->UpdatesPending());
    EXPECT_EQ(keyval(dup), "L-OTHER");
    if (c.lockwait) {
      EXPECT_EQ(p->applyerrno, platform::SqlErrLockWaitTimeout) << p->applyerrmess;
      EXPECT_TRUE(mine->InTransaction());
      other.Execute("ROLLBACK");
      other.Close();
      // Within the caller's transaction still: the add made again resolves, the COMMIT stores
      // both.
      EXPECT_TRUE(addcode(dup, "L-NEW")) << p->lasterrmess();
      EXPECT_FALSE(p->UpdatesPending());
      EXPECT_TRUE(mine->InTransaction());
      mine->Execute("COMMIT");
      EXPECT_EQ(keyval(mineopc), "L-MINE");
      EXPECT_EQ(keyval(dup), "L-NEW");
      mine->Execute("SET SESSION innodb_lock_wait_timeout = 50");
    } else {
      EXPECT_TRUE(killed);
      EXPECT_TRUE(platform::sqlfailureof(p->applyerrno) == platform::SqlFailure::SessionLost) << p->applyerrno << " " << p->applyerrmess;
      EXPECT_TRUE(mine->TransactionLost());
      EXPECT_THROW(mine->Execute("COMMIT"), platform::SqlError);
      EXPECT_EQ(count("inv_opc", "OPC = " + q(mineopc)), 0);
      // Outside a transaction the add is held (flushcount 25) and goes in on a new session.
      EXPECT_TRUE(addcode(dup, "L-NEW")) << p->lasterrmess();
      EXPECT_TRUE(p->forceflush()) << p->lasterrmess();
      EXPECT_EQ(keyval(dup), "L-NEW");
    }
    EXPECT_FALSE(p->UpdatesPending());
    p->flushcount = 0;
  }
}

// The duplicate handling holds on whatever data set the object has after a reopen: its own
// reopens and the one the table layer runs after a lost connection.
TEST_F(InvOpcTest, DuplicateHandlingHoldsAfterReopens) {
  struct Case {
    const char* name;
    std::function<void()> reopen;
  };
  const Case cases[] = {
      {"closeandreopen", [&] { EXPECT_TRUE(p->closeandreopen()); }},
      {"reload", [&] { EXPECT_TRUE(p->reload()); }},
      {"lost connection", [&] {
         platform::SqlConnection killer;
         killer.Connect(otherparams(true));
         testsupport::endsession(killer, p->cds->Connection()->ThreadId());
         EXPECT_GT(p->readallopcrecords(), 0);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = "R" + std::to_string(n) + "A", second = "R" + std::to_string(n) + "B";
    ++n;
    EXPECT_TRUE(addcode(first, "L-" + first));
    c.reopen();
    conn.Execute("INSERT INTO inv_opc VALUES (" + q(second) + ", 'L', 'L-OTHER', 'y')");
    const int resolved = p->duplicatesresolved;
    EXPECT_TRUE(addcode(second, "L-NEW")) << p->lasterrmess();
    EXPECT_EQ(p->duplicatesresolved, resolved + 1);
    EXPECT_FALSE(p->UpdatesPending());
    EXPECT_EQ(keyval(first), "L-" + first);
    EXPECT_EQ(keyval(second), "L-NEW");
  }
}

// The layer's own reopen (the one it runs after a lost connection) makes a data set that holds
// the guard before any call of this table's comes: a write through the layer alone resolves.
TEST_F(InvOpcTest, TheGuardIsOnEveryDataSetTheLayerMakes) {
  tmysqljartable& layer = *p;
  ASSERT_TRUE(layer.closeandreopen());
  conn.Execute("INSERT INTO inv_opc VALUES ('G1', 'L', 'L-OTHER', 'y')");
  const int resolved = p->duplicatesresolved;
  fill("G1", "L-NEW");
  auto& protocol = static_cast<tzytableprotocol<tzyinvOPC, invopcdefn>&>(*p);
  (void)protocol.adddata();
  EXPECT_EQ(p->duplicatesresolved, resolved + 1);
  EXPECT_FALSE(p->UpdatesPending());
  EXPECT_EQ(keyval("G1"), "L-NEW");
}

// A duplicate the cursor itself holds is refused before it is sent; the adds before it in the
// batch stay pending and the next flush stores them.
TEST_F(InvOpcTest, LocalDuplicateInABatchDropsOnlyItself) {
  p->flushcount = 25;
  EXPECT_TRUE(addcode("K1", "L-K1"));
  EXPECT_TRUE(addcode("K2", "L-K2"));
  EXPECT_FALSE(addcode("K1", "L-AGAIN"));
  EXPECT_EQ(p->applyerrno, platform::SqlErrDuplicateKey);
  EXPECT_EQ(p->cds->ChangeCount(), 2);
  EXPECT_EQ(count("inv_opc", "OPC IN ('K1', 'K2')"), 0);
  EXPECT_TRUE(p->forceflush()) << p->lasterrmess();
  EXPECT_EQ(keyval("K1"), "L-K1");
  EXPECT_EQ(keyval("K2"), "L-K2");
  p->flushcount = 0;
}

}  // namespace

namespace {

// The table holds two codes by its count, one of which another workstation stored meanwhile.
// Whatever writes what the table holds before its rows are given up or a unit of the program
// begins answers as the table's own flush does: both codes stored (the duplicate resolved on
// the server), nothing held, and the step that asked for the write goes on.
TEST_F(InvOpcTest, HeldCodesWithAResolvedDuplicateAreStoredOnEveryWayTheyAreWritten) {
  const struct Case {
    const char* name;
    std::function<void()> cross;
  } cases[] = {
      {"the program's START TRANSACTION",
       [&] {
         platform::SqlConnection& c = *p->cds->Connection();
         EXPECT_NO_THROW(c.Execute("START TRANSACTION"));
         if (c.InTransaction()) c.Execute("COMMIT");
       }},
      {"autocommit off, the program's first statement",
       [&] {
         platform::SqlConnection& c = *p->cds->Connection();
         c.Execute("SET autocommit = 0");
         EXPECT_NO_THROW((void)c.Query("SELECT 1"));
         c.Execute("COMMIT");
         c.Execute("SET autocommit = 1");
       }},
      {"a close of the rows", [&] { EXPECT_NO_THROW(p->cds->Close()); }},
      {"a new selection", [&] { EXPECT_EQ(p->readopcs(list({"ABC"})), 1) << p->lasterrmess(); }},
      {"a reload", [&] { EXPECT_TRUE(p->reload()) << p->lasterrmess(); }},
      {"a close and reopen", [&] { EXPECT_TRUE(p->closeandreopen()) << p->lasterrmess(); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mine = "H" + std::to_string(n) + "A", other = "H" + std::to_string(n) + "B";
    ++n;
    p = std::make_unique<tzyinvOPC>();
    ASSERT_TRUE(p->openprimary(dbname)) << globaljarerror->errormess;
    p->flushcount = 25;
    EXPECT_TRUE(addcode(mine, "L-MINE"));
    EXPECT_TRUE(addcode(other, "L-NEW"));
    ASSERT_EQ(p->cds->ChangeCount(), 2);
    conn.Execute("INSERT INTO inv_opc VALUES (" + q(other) + ", 'L', 'L-OTHER', 'y')");
    const int resolved = p->duplicatesresolved;
    globaljarerror->clearerror();
    c.cross();
    EXPECT_EQ(p->duplicatesresolved, resolved + 1);
    EXPECT_FALSE(p->cds->Holds());
    EXPECT_EQ(keyval(mine), "L-MINE");
    EXPECT_EQ(keyval(other), "L-NEW");
  }
}

// The table's end writes what it holds through its own rule while its part still stands (the
// sanitizers' build sees a call into a part already gone).
TEST_F(InvOpcTest, HeldCodesWithAResolvedDuplicateAreStoredAtTheTablesEnd) {
  p = std::make_unique<tzyinvOPC>();
  ASSERT_TRUE(p->openprimary(dbname)) << globaljarerror->errormess;
  p->flushcount = 25;
  EXPECT_TRUE(addcode("E1A", "L-MINE"));
  EXPECT_TRUE(addcode("E1B", "L-NEW"));
  ASSERT_EQ(p->cds->ChangeCount(), 2);
  conn.Execute("INSERT INTO inv_opc VALUES ('E1B', 'L', 'L-OTHER', 'y')");
  p.reset();
  EXPECT_EQ(keyval("E1A"), "L-MINE");
  EXPECT_EQ(keyval("E1B"), "L-NEW");
}

}  // namespace
