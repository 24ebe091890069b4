#pragma once
// Upright SURF keypoints and descriptors: box-filter approximation of the determinant of the
// Hessian on an integral picture, scale-space maxima with one interpolation step, and 64-value
// Haar-wavelet descriptors over 16 overlapping, Gaussian-weighted subregions.
#include "recognition/image_point.h"

#include <opencv2/core.hpp>

namespace mirak {

// Gray picture scaled to 0..1 (32-bit float, one channel): colour input goes to 8-bit gray first.
cv::Mat GetGrayFloatImage(const cv::Mat& picture);
// Inclusive integral picture (entry (r, c) sums rows 0..r and columns 0..c) of the gray levels
// 0..255, as doubles: exact whole numbers for an 8-bit picture.
cv::Mat ComputeIntegralImage(const cv::Mat& picture);
// Sum of gray values (0..1) over rows [row, row + rows) and columns [col, col + cols), clamped to
// the picture, never < 0.
float BoxIntegral(const cv::Mat& integral, int row, int col, int rows, int cols);

class HessianDetector {
public:
    static constexpr int kOctaves = 4;
    static constexpr int kIntervals = 4;
    // Octave o is sampled every 1 << o pixels. A coarser grid (every 4 pixels for filters 9 pixels
    // wide) leaves the responses too sparse for the interpolation: keypoints then land on the grid
    // rather than where the structure is, and a shift or turn of the picture by a pixel or two
    // loses most of them.
    static constexpr int kInitSample = 1;

    explicit HessianDetector(float threshold);
    void SetIntegralImage(const cv::Mat& integral);
    void GetKeypoints(PointList& keypoints);

    static int Step(int octave) { return kInitSample << octave; }
    static int Border(int octave) { return (3 * ((2 << octave) * kIntervals + 1) + 1) / 2; }
    static int Lobe(int octave, int interval) { return (2 << octave) * (interval + 1) + 1; }

    // The signed response at a sampled position (0 where none was computed).
    float Entry(int o, int i, int r, int c) const;
    float GetResponse(int o, int i, int r, int c) const;   // absolute value
    int GetLaplacian(int o, int i, int r, int c) const;    // 1 when the entry is >= 0, else -1

    void BuildResponses();
    bool IsExtremum(int o, int i, int c, int r) const;
    // The offsets (xc, xr, xi) of one interpolation step.
    void InterpolateStep(int o, int i, int r, int c, double& xi, double& xr, double& xc) const;
    void InterpolateFeature(int o, int i, int r, int c, PointList& keypoints) const;

    // For tests: sets one signed entry of the response grid.
    void SetEntry(int o, int i, int r, int c, float v);

private:
    float* Cell(int o, int i, int r, int c);
    const float* Cell(int o, int i, int r, int c) const;

    float threshold;
    cv::Mat integral;
    int width = 0, height = 0;
    // Responses are kept only at the sampled positions of each octave (border + k * step), with one
    // cell of zeros around them; a position outside holds no response, as in a zero-filled array.
    struct Grid {
        int rows = 0, cols = 0;     // sampled positions
        size_t base = 0;            // index of interval 0 in the store
    };
    Grid grids[kOctaves];
    std::vector<float> store;
};

void DescribeKeypoint(const cv::Mat& integral, ImagePoint& kp);
void DescribeAll(const cv::Mat& integral, PointList& keypoints);

// The response threshold of registration and search for a picture of ordinary contrast. The
// weakest extrema (at threshold 0, every positive one qualifies) come and go with noise, JPEG
// artefacts and small turns; they are no structure that a second picture of the same object shows
// again.
constexpr float kResponseThreshold = 0.0004f;
// Contrast (see GrayContrast) from which a picture counts as ordinary, and below which none is
// counted: a response grows with the square of the contrast, so a faint picture's threshold is
// lowered by that square, down to that of contrast kLeastContrast.
constexpr float kOrdinaryContrast = 0.5f;
constexpr float kLeastContrast = 0.05f;

// The spread of a picture's gray levels (0..1) between its 1st and its 99th percentile.
float GrayContrast(const cv::Mat& picture);
// The threshold registration and search use on a picture: kResponseThreshold times
// (contrast / kOrdinaryContrast)^2, with the contrast held between kLeastContrast and
// kOrdinaryContrast. A faint picture (a pale print, a test chart at contrast 0.15) so keeps the
// keypoints it would have at ordinary contrast, and a picture of ordinary contrast keeps its own.
float ResponseThresholdFor(const cv::Mat& picture);

// Fills keypoints (emptied first) with the picture's keypoints and descriptors. A negative
// threshold is replaced by 0.0004.
void DetectAndDescribe(const cv::Mat& picture, PointList& keypoints, float threshold);

} // namespace mirak
