/*
 * Matches slot and status by enumerator name, so both enums must spell a slot alike.
 */
#include "features/chain/model/chain_type.h"

bool isEnable(ChainType type, ChainStatus status) {
    return enumName(type) == enumName(status);
}
