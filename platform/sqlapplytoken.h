// The token of one marker row in the apply-marker table (SqlConnection::ApplyMarkTable): 32
// hexadecimal digits of chance, so that after a lost COMMIT answer the server can tell whether
// it stored the transaction that wrote the row.
#pragma once

#include <string>

namespace platform {

std::string sqlapplytoken();

}  // namespace platform
