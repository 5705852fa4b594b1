// Compiles the precompiled header its group of targets shares.
int main() {
    return 0;
}
