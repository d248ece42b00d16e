#pragma once

#include <string_view>

namespace data {

// Whether a mark row's admission by payment (primech) admits the student: the dean's
// office writes "д" for an admitted student, anything else (empty too) is not admitted.
inline bool isAdmitted(std::string_view primech) {
    return primech == "д";
}

}  // namespace data
