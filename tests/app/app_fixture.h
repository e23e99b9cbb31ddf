// Runs the whole program headless in a fresh directory that holds an empty catalogue.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "files.h"
#include "platform/headless/headless.h"
#include "platform/engine/record_engine.h"
#include "store/catalog_record.h"
#include "temp_dir.h"

// GoogleTest makes a new fixture for each test, so tests share no directory. Several runs within
// one test do share it and see the catalogue the earlier ones left.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pc::engine_create((dir_ / "dsklog.dbf").c_str(), catalog_file_layout()), 0);
    }

    pc::HeadlessResult run(const std::string& keys, std::vector<std::string> args = {}, bool mono = false,
                           bool record_manager = true) {
        pc::HeadlessSetup setup;
        setup.args = std::move(args);
        setup.keys = keys;
        setup.config.monochrome = mono;
        setup.config.record_manager_loaded = record_manager;
        setup.directory = dir_.string();
        // With DSKLOG given no value, the default path is plain dsklog.dbf, the file SetUp made.
        setup.environment = {{"DSKLOG", std::nullopt}};
        return pc::run_headless(setup, program_entry);
    }

    // The leading :: is needed, or the name would find this member instead.
    std::string file_bytes(const std::string& name) const { return ::file_bytes(dir_ / name); }

    TempDir temp_;
    // Initialised from temp_, so it must stay declared after it.
    std::filesystem::path dir_{temp_.path};
};
