// A player started on the frame-tagged scripted drive, for the command
// channel's tests: the shared ones and those of each build.
#pragma once

#include "player/PlayerFixture.h"
#include "player/TaggedDrive.h"

namespace tunavox::test {

class Channel : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, TaggedDrive::kUnit), 0);
        player_ = Start(Request());
        ASSERT_NE(player_, nullptr);
    }
    IOStdReq* Request() { return request_.Std(); }

    TaggedDrive drive_;
    drivetest::DeviceRequest request_;
    Player* player_ = nullptr;
};

}  // namespace tunavox::test
