#include "recognition/operations.h"

#include "recognition/profile.h"
#include "recognition/surf.h"

#include "platform/gfx/picture_data.h"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirak {

int LoadPicture(const std::string& path, cv::Mat& picture, int64_t maxPixels)
{
    maxPixels = std::min(maxPixels, kMaxPicturePixels);
    picture.release();
    // Only regular files are read (a named pipe would block the call for good); a file that
    // cannot be read is answered here, before the image library would log about it.
    std::string bytes;
    switch (plat::core::readFileBytes(path, bytes, kMaxPictureFileBytes)) {
    case plat::core::FileRead::Ok:
        break;
    case plat::core::FileRead::TooLarge:
        return kPictureSizeRefused;
    default:
        return -1;
    }
    auto tooLarge = [maxPixels](cv::Size s) {
        return s.width > kMaxPictureSide || s.height > kMaxPictureSide || int64_t(s.width) * s.height > maxPixels;
    };
    // Refused by the size its header announces, before the decoder takes room for it; a file whose
    // size cannot be told that way is not decoded at all.
    const std::optional<cv::Size> announced = PeekPictureSize(bytes);
    if (!announced)
        return -1;
    if (tooLarge(*announced) || JpegScanCount(bytes) > kMaxJpegScans)
        return kPictureSizeRefused;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        // Decoded once, by the decoder every reader of pictures in the program uses: it tells data
        // cut short or damaged (which the image library would decode without complaint, the
        // missing part grey) by one rule.
        const plat::gfx::JpegRows rows = [&picture](int w, int h, size_t& stride) -> uint8_t* {
            try {
                picture.create(h, w, CV_8UC3);
            } catch (const cv::Exception&) {
                return nullptr;
            }
            stride = picture.step[0];
            return picture.data;
        };
        switch (plat::gfx::decodeJpeg(data, bytes.size(), plat::gfx::JpegPixels::Bgr, 0, 0, rows)) {
        case plat::gfx::PictureData::Whole:
            break;
        case plat::gfx::PictureData::TooLarge:
            picture.release();
            return kPictureSizeRefused;
        case plat::gfx::PictureData::Damaged:
            picture.release();
            return -1;
        }
    } else {
        // The image library decodes a picture cut short or damaged without complaint (what is left
        // of a BMP, GIF or PNG): its keypoints would be registered or searched as if it were the
        // picture. Such data is refused as unreadable.
        if (!plat::gfx::pictureDataWhole(data, bytes.size()))
            return -1;
        const cv::Mat raw(1, int(bytes.size()), CV_8U, bytes.data());
        picture = cv::imdecode(raw, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    }
    if (picture.empty())
        return -1;
    if (tooLarge(picture.size())) {
        picture.release();
        return kPictureSizeRefused;
    }
    return 0;
}

cv::Size WorkingSize(cv::Size size)
{
    if (size.width <= 320)
        return size;
    int d = std::max(2, (size.width + 319) / 320);
    return {size.width / d, size.height / d};
}

bool WorkingSizeHandled(cv::Size size)
{
    const cv::Size w = WorkingSize(size);
    return w.width >= 1 && w.height >= 1 && w.height <= kMaxWorkingHeight;
}

cv::Mat MakeWorkingPicture(const cv::Mat& picture)
{
    const cv::Size size = WorkingSize(picture.size());
    if (size == picture.size())
        return picture.clone();
    cv::Mat out;
    cv::resize(picture, out, size, 0, 0, cv::INTER_CUBIC);
    return out;
}

PointList ProfileRecords(const std::vector<float>& values, int32_t keypointCount, int32_t id)
{
    PointList records(values.size());
    for (size_t j = 0; j < values.size(); ++j) {
        records[j].scale = values[j];
        records[j].orientation = 0;
        records[j].count = keypointCount;
        records[j].id = id;
    }
    return records;
}

int RegisterKeypoints(const std::string& data, PointList keypoints, const std::vector<float>& profile, int32_t id)
{
    if (id < 0)
        return kIdBelowZero;
    if (keypoints.size() <= 10)
        return -3;
    const PointList records = ProfileRecords(profile, static_cast<int32_t>(keypoints.size()), id);
    for (ImagePoint& kp : keypoints)
        kp.id = id;
    switch (AppendToDatabase(App(), keypoints, records, data, id)) {
    case 1:
        return 0;
    case -1:
        return -2;
    default:
        return -4;   // damaged database or a file that cannot be written: nothing registered
    }
}

namespace {

// The working copy of a picture, and its keypoints.
cv::Mat DetectOnWorkingPicture(const cv::Mat& picture, PointList& keypoints)
{
    cv::Mat working = MakeWorkingPicture(picture);
    DetectAndDescribe(working, keypoints, ResponseThresholdFor(working));
    return working;
}

} // namespace

int RegisterImage(const std::string& data, const std::string& img, int32_t id)
{
    if (id < 0)
        return kIdBelowZero;
    cv::Mat picture;
    if (const int r = LoadPicture(img, picture); r != 0)
        return r;
    if (!WorkingSizeHandled(picture.size()))
        return kPictureSizeRefused;
    PointList keypoints;
    const cv::Mat working = DetectOnWorkingPicture(picture, keypoints);
    if (keypoints.size() <= 10)
        return -3;
    return RegisterKeypoints(data, std::move(keypoints), ProfileValues(ComputeHueSatProfile(working)), id);
}

int SearchWithQuery(const std::string& data, const std::vector<float>& profile, PointList query)
{
    Database& db = App();
    const int n = LoadDatabase(db, data);
    if (n <= 0) {
        db.clear();
        return -2;   // missing, empty, damaged or unreadable database
    }
    std::vector<double> distance(size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        distance[i] = ProfileDistance(profile, db.profiles, size_t(i));
    const std::vector<int> order = OrderByDistance(std::move(distance));

    MatchList matches;
    auto matchesOf = [&](int image) {
        const ImagePoint& first = db.profiles[size_t(image) * kProfileLength];
        return MatchKeypoints(query, db.keypoints.data() + first.offset, size_t(first.count), matches);
    };
    const Choice choice = ChooseCandidate(order, query.size(), matchesOf);
    if (choice.image < 0)
        return -4;
    const ImagePoint& first = db.profiles[size_t(choice.image) * kProfileLength];
    // Accepted by majority: the id of the candidate's first keypoint (it has matches, so it has one).
    return choice.majority ? db.keypoints[size_t(first.offset)].id : first.id;
}

int SearchImage(const std::string& data, const std::string& img)
{
    cv::Mat picture;
    if (const int r = LoadPicture(img, picture); r != 0)
        return r;
    if (!WorkingSizeHandled(picture.size()))
        return kPictureSizeRefused;
    PointList query;
    DetectOnWorkingPicture(picture, query);
    // The query profile is taken from the loaded picture, the registered ones from working pictures.
    const std::vector<float> profile = ProfileValues(ComputeHueSatProfile(picture));
    return SearchWithQuery(data, profile, std::move(query));
}

int DeleteImage(const std::string& data, int32_t id)
{
    Database& db = App();
    const int n = LoadDatabase(db, data);
    if (n == kDbMissing || n == kDbDamaged || n == kDbUnreadable)
        return -1;
    if (db.ids.empty() || std::find(db.ids.begin(), db.ids.end(), id) == db.ids.end())
        return -2;
    for (int i = 0; i < n; ++i) {
        const ImagePoint& p = db.profiles[size_t(i) * kProfileLength];
        if (p.id == id)
            return RewriteDatabase(db, n, data, p.offset, p.count, i * kProfileLength) == 1 ? 0 : -3;
    }
    return -2;
}

} // namespace mirak
