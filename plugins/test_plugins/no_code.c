/* A library holding only its filter descriptions. */
int pnixTestNothing(void);
int pnixTestNothing(void)
{
    return 0;
}
