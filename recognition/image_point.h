#pragma once
// The one record type of the recognition database: a keypoint of a registered picture, or one value
// of its colour profile.
#include <cstdint>
#include <vector>

namespace mirak {

constexpr int kDescriptorLength = 64;
constexpr int kProfileLength = 960;   // profile records per registered image

struct ImagePoint {
    float x = 0, y = 0;          // keypoint position in the working picture
    float scale = 0;             // keypoint scale, or the profile value (0..255)
    float orientation = 0;       // always 0: upright keypoints
    int32_t laplacian = 0;       // sign of the Laplacian, 1 or -1
    float descriptor[kDescriptorLength] = {};
    float dx = 0, dy = 0;        // position change towards the matched keypoint (set by matching)
    int32_t id = 0;              // id of the image the record belongs to
    int32_t count = 0;           // profile record: number of keypoints of the image
    int32_t offset = 0;          // profile record: index of the image's first keypoint record
};

using PointList = std::vector<ImagePoint>;

} // namespace mirak
