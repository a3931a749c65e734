procedure Fail(n: Integer);
begin
  if n = 0 then raise Exception.Create('zero') else Fail(n - 1);
end;
var s: string; z: Integer;
begin
  try
    try Fail(3); finally WriteLn('finally'); end;
  except
    on E: Exception do WriteLn(E.Message);
  end;
  try z := 1 div z; except WriteLn('div'); end;
  s := 'abc'; s[2] := 'X'; Delete(s, 1, 1); Insert('-', s, 1);
  WriteLn(Copy(s, 1, 2), Pos('X', s), UpperCase(s), StringReplace(s, 'X', 'Y', [rfReplaceAll]));
end.
