// The utility's entry. Its windows come with the class-library layer; until then it only
// says so.
#include <cstdio>

int main() {
    std::fprintf(stderr, "Zolmi: the configuration windows are not built yet.\n");
    return 0;
}
