// Common set-up of the print tests: a private data and local folder, a recording printer with
// three queues, and a scripted prompt that records warnings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/qzrfolders.h"
#include "platform/printer.h"
#include "platform/userprompt.h"
#include "tests/support/tempdir.h"

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", tmp.path().c_str(), 1);
    datafoldercache = tmp.mkdir("files");
    auto p = std::make_unique<platform::RecordingPrinter>();
    p->queues = {{"Office_Laser", {"A4", "Letter", "A5"}, {9, 1, 11}},
                 {"Lab_Label", {"Label 4x6", "A4 Full"}, {300, 301}},
                 {"Lab_Laser", {"a4", "A5"}, {9, 11}}};
    p->index = 0;
    p->paper = 9;
    printer = p.get();
    previous = platform::setprinterlayer(std::move(p));
    platform::setuserprompt(&prompt);
  }
  void TearDown() override {
    platform::setuserprompt(nullptr);
    platform::setprinterlayer(std::move(previous));
    platform::setprinterchooser(nullptr);
    datafoldercache.clear();
  }
  std::string local() const { return tmp.path() + "Vantorra/"; }

  testsupport::TempDir tmp;
  platform::RecordingPrinter* printer = nullptr;
  std::unique_ptr<platform::PrinterLayer> previous;
  platform::ScriptedPrompt prompt;
};
