#include "store/secretprotector.h"

#include "store/sodiumsecretprotector.h"

std::unique_ptr<SecretProtector> SecretProtector::createDefault()
{
    // A platform credential vault would be chosen here where one exists.
    return std::make_unique<SodiumSecretProtector>();
}
