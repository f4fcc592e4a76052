/* A program whose PE header asks for a newer Windows than the floor, linked so by its
   build, for the import check's reading of the header (tests/imports): never run. */
int main(void) {
    return 0;
}
