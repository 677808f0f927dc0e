/*
 * Finds the mapping that carries code points onto image points, then applies it. solveAffine sets
 * up a 3 by 3 system and solves it once for x and once for y; solveHomography turns four point
 * pairs into eight equations for solveLinear, and mapHomography applies the result. Both fits pair
 * points by index and return nothing when the system is too close to singular.
 */
#include "visual_code/geometry.h"

#include <cmath>
#include <utility>

namespace zelvio {
namespace {

constexpr double kMinDeterminant = 1e-9;
constexpr double kMinPivot = 1e-12;
constexpr double kMinScale = 1e-9;

}  // namespace

double det3(const Matrix3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

std::array<double, 3> solve3(const Matrix3& m, const std::array<double, 3>& rhs, double det) {
    std::array<double, 3> solution{};
    for (std::size_t column = 0; column < 3; ++column) {
        Matrix3 replaced = m;
        for (std::size_t row = 0; row < 3; ++row) replaced[row][column] = rhs[row];
        // Each unknown is the determinant with its column replaced by the right side, divided by
        // det, so a zero det must be ruled out before the call.
        solution[column] = det3(replaced) / det;
    }
    return solution;
}

std::optional<AffineFit> solveAffine(const std::array<Point, 3>& code, const std::array<Point, 3>& image) {
    Matrix3 m{};
    for (std::size_t i = 0; i < 3; ++i) m[i] = {code[i].x, code[i].y, 1};
    const double det = det3(m);
    // The determinant is twice the signed area of the code triangle, so points on one line, or two
    // equal ones, end here.
    if (det == 0 || std::abs(det) < kMinDeterminant) return std::nullopt;
    const auto [a, b, c] = solve3(m, {image[0].x, image[1].x, image[2].x}, det);
    const auto [d, e, f] = solve3(m, {image[0].y, image[1].y, image[2].y}, det);
    return AffineFit{a, b, c, d, e, f};
}

std::optional<std::array<double, 8>> solveLinear(Matrix8 m, std::array<double, 8> rhs) {
    for (std::size_t i = 0; i < 8; ++i) {
        std::size_t pivot = i;
        for (std::size_t row = i + 1; row < 8; ++row) {
            // Taking the largest entry keeps the factors for the rows below at 1 or less in size,
            // which limits rounding errors.
            if (std::abs(m[row][i]) > std::abs(m[pivot][i])) pivot = row;
        }
        if (std::abs(m[pivot][i]) < kMinPivot) return std::nullopt;
        std::swap(m[i], m[pivot]);
        std::swap(rhs[i], rhs[pivot]);
        // Rows above the pivot are cleared too, so the matrix ends up diagonal and needs no back
        // substitution.
        for (std::size_t row = 0; row < 8; ++row) {
            if (row == i) continue;
            const double factor = m[row][i] / m[i][i];
            if (factor == 0) continue;
            // Columns left of i are already zero in the pivot row, so they can be skipped.
            for (std::size_t column = i; column < 8; ++column) m[row][column] -= factor * m[i][column];
            rhs[row] -= factor * rhs[i];
        }
    }
    std::array<double, 8> solution{};
    for (std::size_t i = 0; i < 8; ++i) solution[i] = rhs[i] / m[i][i];
    return solution;
}

std::optional<Homography> solveHomography(const std::array<Point, 4>& code, const std::array<Point, 4>& image) {
    Matrix8 m{};
    std::array<double, 8> rhs{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = code[i];
        const auto [X, Y] = image[i];
        // X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied out to be linear in h0 to h7. The
        // second row does the same for Y.
        m[2 * i] = {x, y, 1, 0, 0, 0, -x * X, -y * X};
        rhs[2 * i] = X;
        m[2 * i + 1] = {0, 0, 0, x, y, 1, -x * Y, -y * Y};
        rhs[2 * i + 1] = Y;
    }
    return solveLinear(m, rhs);
}

Point mapHomography(const Homography& h, Point p) {
    const double w = h[6] * p.x + h[7] * p.y + 1;
    // With h6 = -0.5 and h7 = 0, a point at x = 2 gives w = 0 and ends here instead of dividing by
    // zero.
    if (w == 0 || std::abs(w) < kMinScale) return {0, 0};
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

}  // namespace zelvio
