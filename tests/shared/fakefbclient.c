/* A library under the Firebird client's name that is not the client: it
   exports none of the client's entry points. */
int fake_fbclient_marker(void) {
    return 0;
}
