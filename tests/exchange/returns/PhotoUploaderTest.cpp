// The station's run of the photo uploader, with stand-in uploaders in a program folder: what it
// tells when the uploader fails, does not start, or keeps sending past the wait; and which files
// count as waiting photos.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange/returns/PhotoUploader.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

class PhotoUploaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(upload);
        for (const char* name : {"L68212campo1.jpg", "L68212campo1.DAT", "L68212campo2.jpg", "L68212campo2.DAT"})
            std::ofstream(upload / name) << name;
    }
    void uploader(const std::string& body) {
        const fs::path p = dir.path() / "loadfoto";
        std::ofstream(p) << "#!/bin/sh\nup=\"$(dirname \"$0\")/tmp/fotoc/upload\"\ncat >/dev/null\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    PhotoUploader::Outcome run(std::chrono::milliseconds stall = PhotoUploader::kStall) {
        return PhotoUploader::Run(dir.path(), "http://127.0.0.1:1/", "DEMO", "demo", {}, stall);
    }

    testing_support::TempDir dir;
    const fs::path upload = dir.path() / "tmp" / "fotoc" / "upload";
};

TEST_F(PhotoUploaderTest, WhatStillWaitsIsTold) {
    struct Case {
        const char* name;
        const char* body;  // "" for no uploader in the program folder
        std::int32_t waiting;
        const char* notice;  // a regular expression; "" for nothing to tell
    };
    const std::vector<Case> cases = {
        {"every photo sent", "rm \"$up\"/L68212*; exit 0", 0, ""},
        {"a refusal it names",
         "rm \"$up\"/L68212campo1.*; printf 'inviati 2\\r\\nnon inviati 2\\r\\nmotivo L68212campo2.DAT: 409\\r\\n' "
         "> \"$up/../loadfoto.esito\"; exit 1",
         1, "^\r\rFoto in attesa di invio al server: 1\\. Invio delle foto non riuscito: L68212campo2\\.DAT: 409$"},
        {"a crash without a result", "kill -9 $$", 2,
         "^\r\rFoto in attesa di invio al server: 2\\. Il programma di invio delle foto \xC3\xA8 terminato con il codice 137\\.$"},
        {"no uploader", "", 2, "^\r\rFoto in attesa di invio al server: 2\\. Il programma di invio delle foto non \xC3\xA8 partito\\.$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fs::remove(dir.path() / "loadfoto");
        if (*c.body) uploader(c.body);
        const PhotoUploader::Outcome o = run();
        EXPECT_EQ(o.waiting, c.waiting);
        EXPECT_EQ(PhotoUploader::Failed(o), *c.notice != '\0');
        if (*c.notice)
            EXPECT_THAT(PhotoUploader::Notice(o), testing::MatchesRegex(c.notice));
        else
            EXPECT_EQ(PhotoUploader::Notice(o), "");
    }
}

// The wait ends once no photo has left the folder for the stall bound (long enough for a loaded
// machine to start the uploader); the uploader runs on.
TEST_F(PhotoUploaderTest, AnUploaderThatStopsSendingIsLeftRunning) {
    const fs::path stop = dir.path() / "stop", done = dir.path() / "done";
    // Sends one photo, then nothing until told (at most a minute), then the rest.
    uploader("rm \"$up\"/L68212campo1.*; i=0; while [ ! -f '" + stop.string() +
             "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; rm \"$up\"/*; touch '" + done.string() + "'");
    const PhotoUploader::Outcome o = run(std::chrono::seconds(10));
    std::ofstream(stop) << "";
    EXPECT_TRUE(testing_support::waitUntil([&] { return fs::exists(done); })) << "the uploader ran on";
    EXPECT_TRUE(o.started);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(o.waiting, 1);
    EXPECT_EQ(PhotoUploader::Notice(o), "\r\rFoto in attesa di invio al server: 1. L'invio delle foto prosegue.");
}

TEST_F(PhotoUploaderTest, AWaitingPhotoIsAStemOfAFileTheUploaderSends) {
    for (const char* name : {"L68212campo3.jpg", "l68212CAMPO3.dat", "L68212campo4.DAT", "leggimi.txt", ".L68212campo5.jpg.part"})
        std::ofstream(upload / name) << name;
    fs::create_directory(upload / "L68212campo6.jpg");
    EXPECT_EQ(PhotoUploader::Waiting(upload), 4) << "campo1 to campo4";
    EXPECT_EQ(PhotoUploader::Waiting(dir.path() / "missing"), 0);
}

}  // namespace
