#pragma once
#include "platform/vmaf/VmafModel.h"

namespace shrinkwell::vmaf::test {

// A model whose score does not matter, for tests that read the features.
inline VmafModel anyModel() {
    return VmafModel::parse(R"({"model_dict": {"model_type": "LIBSVMNUSVR", "norm_type": "none",
        "feature_names": ["VMAF_integer_feature_adm2_score"],
        "model": "svm_type nu_svr\nkernel_type rbf\ngamma 0.5\nrho 0\nSV\n1 1:1\n"}})",
                            "test");
}

} // namespace shrinkwell::vmaf::test
