// The changes the server refuses during one apply of a job store table, named for the log:
// while the object lives, each refused change adds its name (as the table names it) to text(),
// and its key (as the table's log of pending changes names it, when a key namer is given) to
// keys(); the data set's own handler still runs; the handler is put back when the object goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sqldataset.h"

class trefusedchanges {
 public:
  using namer = std::function<std::string(const platform::SqlUpdateError&)>;
  trefusedchanges(platform::SqlDataSet& ds, namer name, namer key = {})
      : ds_(ds), saved_(ds.OnUpdateError) {
    ds_.OnUpdateError = [this, name = std::move(name), key = std::move(key)](
                            platform::SqlDataSet& set, const platform::SqlUpdateError& e) {
      text_ += (text_.empty() ? "" : ", ") + name(e);
      if (key) keys_.push_back(key(e));
      if (saved_) saved_(set, e);
    };
  }
  ~trefusedchanges() { ds_.OnUpdateError = saved_; }
  trefusedchanges(const trefusedchanges&) = delete;
  trefusedchanges& operator=(const trefusedchanges&) = delete;

  // The names so far, separated by ", "; empty when nothing was refused.
  const std::string& text() const { return text_; }
  // The keys of the refused changes, in the order they were refused.
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  platform::SqlDataSet& ds_;
  std::function<void(platform::SqlDataSet&, const platform::SqlUpdateError&)> saved_;
  std::string text_;
  std::vector<std::string> keys_;
};
