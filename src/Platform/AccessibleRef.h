#pragma once

#include <QHashFunctions>
#include <QString>

namespace corvalume {

// A reference to one accessible element of another application: on AT-SPI2, the element's bus name
// and object path. Plain data: holding one keeps nothing alive in the other process.
struct AccessibleRef {
    QString service;
    QString path;

    bool isNull() const { return service.isEmpty() || path.isEmpty(); }
    friend bool operator==(const AccessibleRef&, const AccessibleRef&) = default;
};

inline size_t qHash(const AccessibleRef& ref, size_t seed = 0)
{
    return qHashMulti(seed, ref.service, ref.path);
}

}  // namespace corvalume
