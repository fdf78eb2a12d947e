// A fixture for the list registry's tests: the process-wide settings and
// library, an empty library and a fresh data folder for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "tests/support/test_support.h"

namespace orvo_test {

class LibraryFolderTest : public ::testing::Test {
protected:
    explicit LibraryFolderTest(std::string folder_name) : folder_name_(std::move(folder_name)) {}

    void SetUp() override {
        ASSERT_EQ(orvo::GetConfig(config_.put()), platform::S_OK);
        ASSERT_EQ(orvo::GetMediaLibrary(library_.put()), platform::S_OK);
        folder_ = TempDir(folder_name_);
        config_->SetString(L"run.data", netbase::Utf8ToWide(folder_).c_str());
        config_->RemovePrefix(L"run.list-registry");
        ClearLibrary();
    }
    void TearDown() override { ClearLibrary(); }

    void ClearLibrary() {
        while (library_->GetCount() > 0) {
            orvo::ComPtr<orvo::IMediaList> list;
            library_->GetList(0, list.put());
            library_->RemoveList(list.get());
        }
    }

    orvo::ComPtr<orvo::IConfig> config_;
    orvo::ComPtr<orvo::IMediaLibrary> library_;
    std::string folder_;

private:
    std::string folder_name_;
};

}  // namespace orvo_test
