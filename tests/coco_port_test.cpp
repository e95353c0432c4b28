#include "game/coco_port.hpp"

#include <gtest/gtest.h>

namespace voxpak {
namespace {

// Only the v2.023 interpreter's sounds of VOL 15 move, and only to a VOL that is free.
TEST(CocoPort, SoundsOfVol15MoveForV2023Only) {
    const struct {
        game::coco_header form;
        unsigned moved_vol;
        unsigned vol;
        unsigned kept;
    } cases[] = {
        {game::coco_header::v2_023, 3, 15, 3},
        {game::coco_header::v2_023, 3, 14, 14},
        {game::coco_header::v2_023, game::VOL_FILES, 15, 15},
        {game::coco_header::v2_072, 3, 15, 15},
    };
    for (const auto& c : cases) {
        game::coco_port port;
        port.form = c.form;
        port.moved_vol = c.moved_vol;
        EXPECT_EQ(game::port_vol(port, c.vol), c.kept) << c.vol << " " << c.moved_vol;
    }
}

} // namespace
} // namespace voxpak
