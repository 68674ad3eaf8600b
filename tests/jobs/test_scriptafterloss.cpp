// A script that chooses another database and sql_mode for its session, run as the program's
// first use of the lab database after its session was lost, ends with the session the
// program's again. The lab's day:
// - the order screen is read and the read fails: the session ended and the server could not be
//   reached (or the read's request was cut and the server stayed away); or the idle session was
//   killed and nothing has noticed yet (no read);
// - the server answers again;
// - the program runs the archive script "USE <archive>; SET sql_mode = ...; SELECT ... FROM a
//   table only the archive has", through a table's script file, the scratch scripts of schema
//   maintenance, or the data module's ExecSQLRequest: its first statement makes the session
//   again;
// - the order screen is read again and an order is entered through the order store.
// The script runs in the archive; afterwards the session is in the lab database with the
// program's sql_mode (the connection's own, or one the program set before the loss), the screen
// shows the lab's orders, and the new order is stored in the lab database under the lab
// counter's next number, while the archive keeps its orders and its counter. The archive is a
// second database of the same server with the lab tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sqlhelpers.h"
#include "platform/stringlist.h"
#include "tests/db/runonceloss.h"
#include "tests/jobs/orderstoretest.h"

namespace scriptafterloss {
namespace {

using platform::SqlConnection;
using sqltest::CutProxy;

const char* const scriptmode = "ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES";

struct Loss {
  enum kind { takendown, cut, killedidle };
  const char* name;
  kind how;
};

class ScriptAfterLoss : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    archive = dbname + "arch";
    conn.Execute("CREATE DATABASE " + platform::sql::ident(archive));
    conn.SelectDatabase(archive);
    sqltest::runscript(conn, sqltest::labtablesfile());
    conn.Execute("CREATE TABLE archivedyears (y INT)");
    conn.Execute("INSERT INTO archivedyears VALUES (2023), (2024)");
    conn.SelectDatabase(dbname);
  }
  void TearDown() override {
    dm.reset();
    tables.clear();
    db.reset();
    try {
      SqlConnection admin;
      admin.Connect(sqltest::serverparams());
      admin.Execute("DROP DATABASE IF EXISTS " + platform::sql::ident(archive));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << archive << ": " << e.what();
    }
    OrderStoreFaults::TearDown();
  }

  std::string inarchive(const std::string& table) {
    return platform::sql::ident(archive) + "." + platform::sql::ident(table);
  }

  // The lab: one open order and the counter at 2000; the archive: two open orders and its own
  // counter at 7000. The program: a new relay, database object and data module, its own
  // sql_mode set (none when empty), the order screen read once, and a table object on the
  // settings.
  tmysqljartable& freshprogram(const std::string& sqlmode) {
    dm.reset();
    tables.clear();
    db.reset();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    conn.Execute("DELETE FROM orders");
    setcounter("2000");
    addrow(1001, "LAB", "L1", 0, "250101120000");
    conn.Execute("DELETE FROM " + inarchive("orders"));
    conn.Execute("REPLACE INTO " + inarchive("settings") +
                 " (IDField, Setting) VALUES ('NextNum', '7000')");
    for (const char* job : {"5001", "5002"})
      conn.Execute("INSERT INTO " + inarchive("orders") +
                   " (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, "
                   "ReceivedDate, JobTray) VALUES (" +
                   std::string(job) + ", " + q(upperfixedid("ARC", std::string("A") + job)) +
                   ", 'ARC', " + q(std::string("A") + job) + ", 0, '250101120000', '', '')");
    usedatabase(viaproxy(s["user"], s["password"]));
    if (!sqlmode.empty()) {
      EXPECT_TRUE(db->SetVariable("sql_mode", sqlmode));
    }
    dm->ReadCurrentOrders();
    EXPECT_EQ(dm->cdsVantorra.Active() ? dm->cdsVantorra.RecordCount() : -1, 1);
    return opentable("settings");
  }

  // Loses the program's session; the order screen read after a loss that is noticed fails, and
  // the server answers again afterwards.
  void lose(const Loss& l) {
    if (l.how == Loss::killedidle) {
      killsession();
      return;
    }
    if (l.how == Loss::takendown) {
      runonce::takedown(*proxy);
    } else {
      proxy->AwayAfterCut(60000);
      proxy->ArmRequest(CutProxy::Cut::BeforeCommit, 1);
    }
    dm->ReadCurrentOrders();
    EXPECT_FALSE(dm->cdsVantorra.Active()) << "the order screen was read";
    EXPECT_FALSE(c().Connected());
    proxy->Up();
  }

  std::string archivecount(const std::string& where = "1") {
    return one("SELECT COUNT(*) FROM " + inarchive("orders") + " WHERE " + where);
  }

  std::string archive;
};

struct Runner {
  const char* name;
  // Runs the script's lines; false with what was said when the runner reports a failure.
  std::function<bool(tmysqljartable&, const std::vector<std::string>&, std::string&)> run;
};

TEST_F(ScriptAfterLoss, AScriptAfterALostSessionLeavesTheOrderToTheLabDatabase) {
  const std::vector<std::string> script = {
      "USE " + platform::sql::ident(archive) + ";",
      std::string("SET sql_mode = '") + scriptmode + "';",
      "SELECT COUNT(*) FROM archivedyears;",
  };
  const std::vector<Runner> runners = {
      {"a table's script file",
       [this](tmysqljartable& t, const std::vector<std::string>& lines, std::string& said) {
         std::string text;
         for (const std::string& l : lines) text += l + "\n";
         globaljarerror->clearerror();
         const bool ok = t.runsqlfromfile(layer->temp.write("archive.sql", text), false);
         if (!ok) said = globaljarerror->errormess;
         return ok;
       }},
      {"a scratch script of schema maintenance",
       [](tmysqljartable& t, const std::vector<std::string>& lines, std::string& said) {
         StringList s;
         for (const std::string& l : lines) s.Add(l);
         globaljarerror->clearerror();
         const bool ok = t.runscratchscript(s, "__TMParchive");
         if (!ok) said = globaljarerror->errormess;
         return ok;
       }},
      {"the data module's ExecSQLRequest",
       [this](tmysqljartable&, const std::vector<std::string>& lines, std::string& said) {
         std::string text;
         for (const std::string& l : lines) text += l + " ";
         const int from = dm->sqlerrorlist.Count();
         (void)dm->ExecSQLRequest(text, true);
         for (int i = from; i < dm->sqlerrorlist.Count(); ++i) said += dm->sqlerrorlist[i] + "\n";
         return dm->RunSQLSuccess;
       }},
  };
  const std::vector<Loss> losses = {
      {"the session ended and the server away as the order screen is read", Loss::takendown},
      {"the order screen's request cut and the server away", Loss::cut},
      {"the idle session killed, not yet noticed", Loss::killedidle},
  };
  // The program's sql_mode: the connection's own, or one the program set (in the order the
  // server gives its modes back).
  const std::vector<std::string> programmodes = {
      "", "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION"};
  int n = 0;
  for (const Runner& r : runners) {
    for (const Loss& l : losses) {
      for (const std::string& mode : programmodes) {
        SCOPED_TRACE(std::string(r.name) + ", " + l.name + ", program's sql_mode " +
                     (mode.empty() ? "the connection's own" : mode));
        tmysqljartable& t = freshprogram(mode);
        lose(l);

        // The script runs in the archive: only the archive has the table it reads.
        std::string said;
        EXPECT_TRUE(r.run(t, script, said)) << said;

        // The session is the program's again.
        EXPECT_EQ(dbtest::onevalue(c(), "SELECT CONCAT(DATABASE(), ' ', @@SESSION.sql_mode)"),
                  dbname + " " + (mode.empty() ? SqlConnection::SqlMode() : mode));

        // The order screen shows the lab's order, and a new order goes into the lab database.
        dm->ReadCurrentOrders();
        EXPECT_EQ(dm->cdsVantorra.Active() ? dm->cdsVantorra.RecordCount() : -1, 1);
        const std::string ref = "N" + std::to_string(++n);
        neworder("NEW", ref);
        o().addrecord();
        EXPECT_EQ(o().pperr, 0) << o().perrmess;
        EXPECT_EQ(one("SELECT IFNULL(GROUP_CONCAT(AutoJobnum), 'none') FROM orders "
                      "WHERE Reference = " + q(ref)),
                  "2001");
        EXPECT_EQ(counter(), "2001");
        EXPECT_EQ(archivecount(), "2");
        EXPECT_EQ(archivecount("Reference = " + q(ref)), "0");
        EXPECT_EQ(
            one("SELECT Setting FROM " + inarchive("settings") + " WHERE IDField = 'NextNum'"),
            "7000");
      }
    }
  }
}

}  // namespace
}  // namespace scriptafterloss
